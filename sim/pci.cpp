/*
 * Stores each function's configuration bytes little-endian and routes window accesses to them. An
 * access splits into a 4 KB-aligned function offset, which Lookup resolves, and a 12-bit register
 * offset passed to ConfigRead or ConfigWrite. The last lookup is cached, hit or miss, so Attach
 * and Detach must drop it.
 */
#include "sim/pci.h"

namespace sim {

namespace {
constexpr uint16_t PCI_VENDOR_ID = 0x00;
constexpr uint16_t PCI_DEVICE_ID = 0x02;
constexpr uint32_t FUNCTION_SPACE = 0x1000;
}  // namespace

PciFunction::PciFunction(uint16_t VendorId, uint16_t DeviceId) {
  Set16(PCI_VENDOR_ID, VendorId);
  Set16(PCI_DEVICE_ID, DeviceId);
}

uint32_t PciFunction::Get(uint16_t Offset, unsigned Width) const {
  // Direct path for accesses inside the space; other widths and accesses past the end use the loop
  // below, which wraps: 2 bytes at 0xFFF are bytes 0xFFF and 0.
  if (Offset + Width <= Config.size()) {
    const uint8_t *B = &Config[Offset];
    switch (Width) {
      case 1: return B[0];
      case 2: return B[0] | (B[1] << 8);
      case 4: return B[0] | (B[1] << 8) | (B[2] << 16) | (static_cast<uint32_t>(B[3]) << 24);
    }
  }
  uint32_t Value = 0;
  for (unsigned I = 0; I < Width; I++) {
    Value |= static_cast<uint32_t>(Config[(Offset + I) & 0xFFF]) << (8 * I);
  }
  return Value;
}

void PciFunction::Set(uint16_t Offset, unsigned Width, uint32_t Value) {
  for (unsigned I = 0; I < Width; I++) {
    Config[(Offset + I) & 0xFFF] = static_cast<uint8_t>(Value >> (8 * I));
  }
}

uint32_t PciFunction::ConfigRead(uint16_t Offset, unsigned Width) { return Get(Offset, Width); }

void PciFunction::ConfigWrite(uint16_t Offset, unsigned Width, uint32_t Value) {
  // Vendor and device ids are read-only.
  for (unsigned I = 0; I < Width; I++) {
    // Checked per byte, so a 4-byte write at offset 2 skips bytes 2 and 3 but still stores 4 and
    // 5.
    const uint16_t Byte = static_cast<uint16_t>(Offset + I);
    if (Byte >= 4) {
      Set(Byte, 1, Value >> (8 * I));
    }
  }
}

uint32_t PciEcam::OffsetOf(PciLocation Loc) {
  // Device 31, function 1 on bus 0 gives 0xF8000 + 0x1000 = 0xF9000.
  return (static_cast<uint32_t>(Loc.Segment & 1) << 28) | (static_cast<uint32_t>(Loc.Bus) << 20) |
         (static_cast<uint32_t>(Loc.Device & 0x1F) << 15) |
         (static_cast<uint32_t>(Loc.Function & 7) << 12);
}

void PciEcam::Attach(PciLocation Loc, PciFunction &Fn) {
  Functions[OffsetOf(Loc)] = &Fn;
  // The cache may hold a miss or the function replaced here. This marker matches no real key,
  // since function offsets have their low 12 bits clear.
  CachedOffset = 0xFFFFFFFF;
}

void PciEcam::Detach(PciLocation Loc) {
  Functions.erase(OffsetOf(Loc));
  CachedOffset = 0xFFFFFFFF;
}

PciFunction *PciEcam::Find(PciLocation Loc) const {
  auto It = Functions.find(OffsetOf(Loc));
  return It == Functions.end() ? nullptr : It->second;
}

PciFunction *PciEcam::Refill(uint32_t FunctionOffset) {
  auto It = Functions.find(FunctionOffset);
  Cached = It == Functions.end() ? nullptr : It->second;
  CachedOffset = FunctionOffset;
  return Cached;
}

uint32_t PciEcam::Read(uint32_t Offset, unsigned Width) {
  PciFunction *Fn = Lookup(Offset & ~(FUNCTION_SPACE - 1));
  return Fn == nullptr ? AllOnes(Width) : Fn->ConfigRead(Offset & 0xFFF, Width);
}

void PciEcam::Write(uint32_t Offset, unsigned Width, uint32_t Value) {
  PciFunction *Fn = Lookup(Offset & ~(FUNCTION_SPACE - 1));
  if (Fn != nullptr) {
    Fn->ConfigWrite(Offset & 0xFFF, Width, Value);
  }
}

}  // namespace sim
