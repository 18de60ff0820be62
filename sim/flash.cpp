/*
 * Answers reads of the memory-mapped flash window from the image bytes, low byte first, and logs
 * each one; InstallFlash creates the part and claims its window.
 */
#include "sim/flash.h"

#include <stdexcept>
#include <utility>

#include "sim/machine.h"

namespace sim {

Flash::Flash(std::vector<uint8_t> Image) : Bytes(std::move(Image)) {
  if (Bytes.empty() || Bytes.size() > MAX_SIZE) {
    throw std::invalid_argument("flash image must hold 1 byte to 128 MB");
  }
}

uint32_t Flash::Read(uint32_t Offset, unsigned Width) {
  // Skips the unmapped front of a large part: with 32 MB, offset 0 is linear address 0x1000000. 64
  // bits keep the sum from wrapping.
  const uint64_t Linear = static_cast<uint64_t>(Size() - MappedLength()) + Offset;
  uint32_t Value = 0;
  for (unsigned I = 0; I < Width; I++) {
    // An access running past 0xFFFFFFFF finds no flash there.
    const uint32_t Byte = Linear + I < Bytes.size() ? Bytes[Linear + I] : 0xFF;
    Value |= Byte << (8 * I);
  }
  ReadLog.push_back({MappedBase() + Offset, static_cast<uint8_t>(Width), Value});
  return Value;
}

Flash &InstallFlash(Machine &M, std::vector<uint8_t> Image) {
  Flash &Part = M.Make<Flash>(std::move(Image));
  M.MapMemory(Part.MappedBase(), Part.MappedLength(), Part);
  return Part;
}

}  // namespace sim
