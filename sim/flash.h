// The flash part, memory-mapped at the top of the 4 GB space so that its last byte is
// at 0xFFFFFFFF; of a part larger than 16 MB only the top 16 MB are mapped, as the
// chipset decodes no more. Read-only through the memory map: writes are ignored. The SPI
// controller model runs its read cycles against all of its bytes, by flash linear
// address (byte 0 of the part is linear address 0).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/device.h"

namespace sim {

class Machine;

class Flash : public Device {
 public:
  // One read through the memory map, as the part logs it.
  struct MappedRead {
    uint32_t Address;
    uint8_t Width;
    uint32_t Value;
    bool operator==(const MappedRead &) const = default;
  };

  static constexpr uint32_t MAX_SIZE = 128u << 20;     // the SPI linear address has 27 bits
  static constexpr uint32_t MAPPED_SIZE = 16u << 20;  // the memory-mapped window below 4 GB

  // Image holds the whole part: 1 byte to 128 MB.
  explicit Flash(std::vector<uint8_t> Image);

  // Memory address of linear address 0, were the whole part mapped.
  uint32_t Base() const { return static_cast<uint32_t>(0x100000000ull - Bytes.size()); }
  uint32_t Size() const { return static_cast<uint32_t>(Bytes.size()); }
  // The mapped part: its last MappedLength() bytes, from memory address MappedBase().
  uint32_t MappedLength() const { return Size() < MAPPED_SIZE ? Size() : MAPPED_SIZE; }
  uint32_t MappedBase() const { return static_cast<uint32_t>(0x100000000ull - MappedLength()); }
  // The part's bytes: tests and tools change them to model a damaged image.
  std::vector<uint8_t> &Data() { return Bytes; }
  const std::vector<uint8_t> &Data() const { return Bytes; }
  // Every read through the memory map, in order.
  const std::vector<MappedRead> &Reads() const { return ReadLog; }

  uint32_t Read(uint32_t Offset, unsigned Width) override;
  void Write(uint32_t, unsigned, uint32_t) override {}

 private:
  std::vector<uint8_t> Bytes;
  std::vector<MappedRead> ReadLog;
};

// Makes a flash part of the machine holding Image and maps its top 16 MB (at most)
// below 4 GB.
Flash &InstallFlash(Machine &M, std::vector<uint8_t> Image);

}  // namespace sim
