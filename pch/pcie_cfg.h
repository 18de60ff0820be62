// PCI Express configuration access through the ECAM window at 0xC0000000, and the PCH
// identification queries. A configuration address is 64 bits: offset in bits 0-11,
// function 12-14, device 15-19, bus 20-27, segment in bit 32 (moved to bit 28 of the
// window address). Every accessor makes exactly one access of its width.
#pragma once

#include "pei/pi_types.h"

constexpr UINTN PCIE_ECAM_BASE = 0xC0000000;

constexpr UINT64 PcieCfgAddress(UINT32 Segment, UINT32 Bus, UINT32 Device, UINT32 Function,
                                UINT32 Offset) {
  return (static_cast<UINT64>(Segment) << 32) | (Bus << 20) | (Device << 15) |
         (Function << 12) | Offset;
}

// Where Address lies in the ECAM window: registers of one function lie at this address
// plus their offset. The low 32 bits, with segment bit 0 at bit 28, above the ECAM base.
constexpr UINT32 PCIE_SEGMENT_BIT_IN_WINDOW = 28;
constexpr UINTN PcieCfgWindowAddress(UINT64 Address) {
  const UINT32 Segment = static_cast<UINT32>(Address >> 32) & 1;
  return PCIE_ECAM_BASE + (static_cast<UINT32>(Address) | (Segment << PCIE_SEGMENT_BIT_IN_WINDOW));
}

UINT8 PcieCfgRead8(UINT64 Address);
UINT16 PcieCfgRead16(UINT64 Address);
UINT32 PcieCfgRead32(UINT64 Address);
UINT8 PcieCfgWrite8(UINT64 Address, UINT8 Value);
UINT16 PcieCfgWrite16(UINT64 Address, UINT16 Value);
UINT32 PcieCfgWrite32(UINT64 Address, UINT32 Value);
UINT16 PcieCfgOr16(UINT64 Address, UINT16 OrData);
UINT16 PcieCfgAndThenOr16(UINT64 Address, UINT16 AndData, UINT16 OrData);
