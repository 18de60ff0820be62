/*
 * Serves the MCHBAR block byte by byte, with the copy registers contributing 0 to a read and a
 * write that starts in one being logged instead of stored.
 */
#include "sim/pch_devices.h"

namespace sim {

uint16_t LpcController::TargetRegister(unsigned Target) {
  switch (Target) {
    case 1: return IO_ENABLES_TARGET1;
    case 2: return IO_ENABLES_TARGET2;
    default: return IO_ENABLES_TARGET3;
  }
}

bool MchBarBlock::IsCopy(uint32_t Offset) {
  return (Offset >= IO_DECODE_RANGES_COPY && Offset < IO_DECODE_RANGES_COPY + 4) ||
         (Offset >= IO_ENABLES_COPY && Offset < IO_ENABLES_COPY + 4);
}

uint32_t MchBarBlock::Read(uint32_t Offset, unsigned Width) {
  uint32_t Value = 0;
  for (unsigned I = 0; I < Width && Offset + I < SIZE; I++) {
    if (!IsCopy(Offset + I)) {
      Value |= static_cast<uint32_t>(Bytes[Offset + I]) << (8 * I);
    }
  }
  return Value;
}

void MchBarBlock::Write(uint32_t Offset, unsigned Width, uint32_t Value) {
  if (IsCopy(Offset)) {
    // The access is logged whole, so a 2-byte write at 0x7A76 stays distinct from a 4-byte one at
    // 0x7A74.
    Writes.push_back({Offset, Width, Value});
    return;
  }
  for (unsigned I = 0; I < Width && Offset + I < SIZE; I++) {
    Bytes[Offset + I] = static_cast<uint8_t>(Value >> (8 * I));
  }
}

}  // namespace sim
