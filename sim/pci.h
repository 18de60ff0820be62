// PCI functions behind the PCI Express configuration window. A function owns a 4 KB
// configuration space; by default every register is plain read/write storage except
// the vendor and device ids, and a device model overrides ConfigRead/ConfigWrite for
// registers that act. Functions that were never attached read all ones.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "sim/device.h"

namespace sim {

struct PciLocation {
  uint8_t Segment = 0;
  uint8_t Bus = 0;
  uint8_t Device = 0;
  uint8_t Function = 0;
};

class PciFunction {
 public:
  PciFunction(uint16_t VendorId, uint16_t DeviceId);
  virtual ~PciFunction() = default;

  virtual uint32_t ConfigRead(uint16_t Offset, unsigned Width);
  virtual void ConfigWrite(uint16_t Offset, unsigned Width, uint32_t Value);

  // Raw configuration bytes, for device models and test set-up (no side effects).
  uint32_t Get(uint16_t Offset, unsigned Width) const;
  void Set(uint16_t Offset, unsigned Width, uint32_t Value);
  uint8_t Get8(uint16_t Offset) const { return static_cast<uint8_t>(Get(Offset, 1)); }
  uint16_t Get16(uint16_t Offset) const { return static_cast<uint16_t>(Get(Offset, 2)); }
  uint32_t Get32(uint16_t Offset) const { return Get(Offset, 4); }
  void Set8(uint16_t Offset, uint8_t Value) { Set(Offset, 1, Value); }
  void Set16(uint16_t Offset, uint16_t Value) { Set(Offset, 2, Value); }
  void Set32(uint16_t Offset, uint32_t Value) { Set(Offset, 4, Value); }

 private:
  std::array<uint8_t, 4096> Config{};
};

class PciEcam : public Device {
 public:
  // Puts Fn at Loc, replacing whatever was there. The function is not owned.
  void Attach(PciLocation Loc, PciFunction &Fn);
  void Detach(PciLocation Loc);
  PciFunction *Find(PciLocation Loc) const;

  // Window offset of a function's configuration space.
  static uint32_t OffsetOf(PciLocation Loc);

  uint32_t Read(uint32_t Offset, unsigned Width) override;
  void Write(uint32_t Offset, unsigned Width, uint32_t Value) override;

 private:
  PciFunction *Lookup(uint32_t FunctionOffset) {
    return FunctionOffset == CachedOffset ? Cached : Refill(FunctionOffset);
  }
  PciFunction *Refill(uint32_t FunctionOffset);
  std::unordered_map<uint32_t, PciFunction *> Functions;
  uint32_t CachedOffset = 0xFFFFFFFF;
  PciFunction *Cached = nullptr;
};

}  // namespace sim
