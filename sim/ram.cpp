/*
 * Reads and writes little-endian values byte by byte, where bytes past the end of the memory read
 * as 0 and are dropped on writes.
 */
#include "sim/ram.h"

namespace sim {

uint32_t Ram::Read(uint32_t Offset, unsigned Width) {
  uint32_t Value = 0;
  for (unsigned I = 0; I < Width && Offset + I < Bytes.size(); I++) {
    Value |= static_cast<uint32_t>(Bytes[Offset + I]) << (8 * I);
  }
  return Value;
}

void Ram::Write(uint32_t Offset, unsigned Width, uint32_t Value) {
  for (unsigned I = 0; I < Width && Offset + I < Bytes.size(); I++) {
    Bytes[Offset + I] = static_cast<uint8_t>(Value >> (8 * I));
  }
}

}  // namespace sim
