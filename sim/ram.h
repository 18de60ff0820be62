// Plain memory: bytes that read back what was written. Also the base of register
// blocks whose registers are storage.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/device.h"

namespace sim {

class Ram : public Device {
 public:
  explicit Ram(uint32_t Size, uint8_t Fill = 0) : Bytes(Size, Fill) {}
  uint32_t Read(uint32_t Offset, unsigned Width) override;
  void Write(uint32_t Offset, unsigned Width, uint32_t Value) override;
  std::vector<uint8_t> &Data() { return Bytes; }

 private:
  std::vector<uint8_t> Bytes;
};

}  // namespace sim
