// The host bridge, the PCH's LPC/eSPI controllers and the host's MCHBAR register block.
// Their registers are plain storage except where noted; set-up goes through the
// PciFunction raw accessors or the helpers below.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/device.h"
#include "sim/pci.h"

namespace sim {

// Bus 0, device 0, function 0: MCHBAR at 0x48 (bit 0 enables), host variant byte at 0xFC.
class HostBridge : public PciFunction {
 public:
  static constexpr PciLocation LOCATION = {0, 0, 0, 0};
  static constexpr uint16_t VENDOR_ID = 0x8086;
  static constexpr uint16_t DEVICE_ID = 0x7D01;
  static constexpr uint16_t MCHBAR = 0x48;
  static constexpr uint16_t VARIANT = 0xFC;

  HostBridge() : PciFunction(VENDOR_ID, DEVICE_ID) {}
  void SetMchBar(uint32_t Register) { Set32(MCHBAR, Register); }
  void SetVariant(uint8_t Variant) { Set8(VARIANT, Variant); }
};

// Device 31, function 0 of a PCH bus: the I/O decode registers and the BIOS control
// register (0xDC, top-swap status in bit 4).
class LpcController : public PciFunction {
 public:
  static constexpr uint16_t VENDOR_ID = 0x8086;
  static constexpr uint16_t IO_DECODE_RANGES = 0x80;
  static constexpr uint16_t IO_ENABLES = 0x82;
  static constexpr uint16_t IO_ENABLES_TARGET1 = 0xA0;
  static constexpr uint16_t IO_ENABLES_TARGET2 = 0x200;
  static constexpr uint16_t IO_ENABLES_TARGET3 = 0x240;
  static constexpr uint16_t BIOS_CONTROL = 0xDC;
  static constexpr uint16_t KEYBOARD_ENABLE = 0x0400;  // I/O enables: ports 0x60, 0x64

  explicit LpcController(uint16_t DeviceId) : PciFunction(VENDOR_ID, DeviceId) {}
  void SetDeviceId(uint16_t Id) { Set16(0x02, Id); }
  uint16_t IoDecodeRanges() const { return Get16(IO_DECODE_RANGES); }
  uint16_t IoEnables() const { return Get16(IO_ENABLES); }
  bool IsKeyboardDecoded() const { return (IoEnables() & KEYBOARD_ENABLE) != 0; }
  // Additional I/O enables register of decode target 1, 2 or 3.
  static uint16_t TargetRegister(unsigned Target);
};

// The host's MCHBAR block: the second PCH bus byte at 0x6DA8 and the host copies of the
// LPC/eSPI decode registers, 32-bit write-only registers at 0x7A70 (decode ranges) and
// 0x7A74 (I/O enables) that read 0 and record every write.
class MchBarBlock : public Device {
 public:
  static constexpr uint32_t SIZE = 0x8000;
  static constexpr uint32_t SECOND_PCH_BUS = 0x6DA8;
  static constexpr uint32_t IO_DECODE_RANGES_COPY = 0x7A70;
  static constexpr uint32_t IO_ENABLES_COPY = 0x7A74;

  struct CopyWrite {
    uint32_t Offset;
    unsigned Width;
    uint32_t Value;
    bool operator==(const CopyWrite &) const = default;
  };

  MchBarBlock() : Bytes(SIZE, 0) {}
  uint32_t Read(uint32_t Offset, unsigned Width) override;
  void Write(uint32_t Offset, unsigned Width, uint32_t Value) override;

  void SetSecondPchBus(uint8_t Bus) { Bytes[SECOND_PCH_BUS] = Bus; }
  // Every write to the two host copies, in order.
  const std::vector<CopyWrite> &CopyWrites() const { return Writes; }

 private:
  static bool IsCopy(uint32_t Offset);
  std::vector<uint8_t> Bytes;
  std::vector<CopyWrite> Writes;
};

}  // namespace sim
