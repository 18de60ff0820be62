#include "pch/io_decode.h"

#include "pch/pch_info.h"
#include "platform/platform.h"

namespace {
constexpr UINT32 LPC_IO_DECODE_RANGES = 0x80;
constexpr UINT32 LPC_IO_ENABLES = 0x82;
constexpr UINT16 LPC_IO_ENABLE_KEYBOARD = 0x0400;  // ports 0x60 and 0x64

// Host copies of the two decode registers, 32-bit write-only registers in MCHBAR.
constexpr UINT32 MCHBAR_IO_DECODE_RANGES_COPY = 0x7A70;
constexpr UINT32 MCHBAR_IO_ENABLES_COPY = 0x7A74;

constexpr UINT8 HOST_VARIANT_WITHOUT_TARGETS = 5;

// Every field fits 16 bits: the table is half the size of one of 32-bit fields.
struct DecodeTarget {
  UINT16 LpcRegister;  // additional I/O enables register of device 31, function 0
  UINT16 PcrOffset;    // port 0x6D register whose bit says the target is present
  UINT16 PresentBit;
};
// Targets 1, 2 and 3.
constexpr DecodeTarget DECODE_TARGETS[] = {
    {0xA0, 0xC210, 1u << 12}, {0x200, 0xC218, 1u << 0}, {0x240, 0xC21C, 1u << 0}};
constexpr UINT32 FIRST_TARGET = 1;
constexpr UINT32 TARGET_COUNT = sizeof(DECODE_TARGETS) / sizeof(DECODE_TARGETS[0]);

BOOLEAN IsAdditionalTarget(UINT32 Target) {
  return Target >= FIRST_TARGET && Target < FIRST_TARGET + TARGET_COUNT ? TRUE : FALSE;
}

// Registers of the LPC/eSPI controller in the ECAM window: both controllers are reached
// by 32-bit addresses, with no 64-bit configuration address computed per register.
constexpr UINTN LPC_WINDOW = PcieCfgWindowAddress(PCH_LPC_CFG);

// The second LPC/eSPI controller's registers in the ECAM window, or 0 (no window address)
// when the platform has none.
UINTN FindSecondController(VOID) {
  if (!HasSecondPchBus()) {
    return 0;
  }
  return PcieCfgWindowAddress(PchLpcCfgOnBus(GetSecondPchBus()));
}

VOID WriteHostCopy(UINT32 CopyOffset, UINT16 Value) {
  MmioWrite32(GetMchBar() + CopyOffset, Value);
}
}  // namespace

VOID SetIoDecodeRanges(UINT16 Value) {
  const UINTN Second = FindSecondController();
  if (MmioRead16(LPC_WINDOW + LPC_IO_DECODE_RANGES) == Value) {
    return;
  }
  WriteHostCopy(MCHBAR_IO_DECODE_RANGES_COPY, Value);
  MmioWrite16(LPC_WINDOW + LPC_IO_DECODE_RANGES, Value);
  if (Second != 0) {
    MmioWrite16(Second + LPC_IO_DECODE_RANGES, Value);
  }
}

BOOLEAN IsDecodeTargetPresent(UINT32 Target, const PcrAccess *Access) {
  // Only targets 1 to 3 exist, and only a PCR access object can tell: else no register.
  if (!IsAdditionalTarget(Target) || Access == nullptr) {
    return FALSE;
  }
  if (GetHostVariant() == HOST_VARIANT_WITHOUT_TARGETS) {
    return FALSE;
  }
  const DecodeTarget &T = DECODE_TARGETS[Target - FIRST_TARGET];
  return (Access->Slots.Read32(Access, T.PcrOffset) & T.PresentBit) != 0 ? TRUE : FALSE;
}

VOID SetIoDecodeEnables(UINT32 Target, UINT16 Value, const PcrAccess *Access) {
  // A target that does not exist, or no way to learn which targets are present, could
  // only clear enables that a present target needs: change nothing.
  if (Target > FIRST_TARGET + TARGET_COUNT - 1 || Access == nullptr) {
    return;
  }
  const UINTN Second = FindSecondController();
  const UINT16 Current = MmioRead16(LPC_WINDOW + LPC_IO_ENABLES);
  UINT16 TargetValues[TARGET_COUNT];
  UINT16 TargetBits = 0;
  for (UINT32 Index = 0; Index < TARGET_COUNT; Index++) {
    TargetValues[Index] = IsDecodeTargetPresent(FIRST_TARGET + Index, Access)
                              ? MmioRead16(LPC_WINDOW + DECODE_TARGETS[Index].LpcRegister)
                              : 0;
    TargetBits |= TargetValues[Index];
  }

  UINT16 New;
  if (IsAdditionalTarget(Target)) {
    if (Value == TargetValues[Target - FIRST_TARGET]) {
      return;
    }
    New = Current | Value;
  } else {
    New = Value | TargetBits;
    if (New == Current) {
      return;
    }
  }
  WriteHostCopy(MCHBAR_IO_ENABLES_COPY, New);
  MmioWrite16(LPC_WINDOW + LPC_IO_ENABLES, New);
  if (Second != 0) {
    MmioWrite16(Second + LPC_IO_ENABLES, New);
  }
  if (IsAdditionalTarget(Target)) {
    const UINT32 Register = DECODE_TARGETS[Target - FIRST_TARGET].LpcRegister;
    MmioWrite16(LPC_WINDOW + Register, Value);
    if (Second != 0) {
      MmioWrite16(Second + Register, Value);
    }
  }
}

VOID EnableKeyboardDecode(VOID) {
  SetIoDecodeRanges(MmioRead16(LPC_WINDOW + LPC_IO_DECODE_RANGES));
  const UINT16 Enables = MmioRead16(LPC_WINDOW + LPC_IO_ENABLES);
  P2sbController Controller;
  PcrAccess Access;
  InitP2sbController(&Controller);
  InitPcrAccess(&Controller, &Access);
  SetIoDecodeEnables(0, static_cast<UINT16>(Enables | LPC_IO_ENABLE_KEYBOARD), &Access);
}
