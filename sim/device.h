// A device region of the machine model: reads and writes arrive with the offset from
// the region's base and the access width in bytes (1, 2 or 4).
#pragma once

#include <cstdint>

namespace sim {

class Device {
 public:
  virtual ~Device() = default;
  virtual uint32_t Read(uint32_t Offset, unsigned Width) = 0;
  virtual void Write(uint32_t Offset, unsigned Width, uint32_t Value) = 0;
};

// All ones of an access width: what an unclaimed address or an absent device returns.
constexpr uint32_t AllOnes(unsigned Width) {
  return Width >= 4 ? 0xFFFFFFFFu : (1u << (8 * Width)) - 1u;
}

}  // namespace sim
