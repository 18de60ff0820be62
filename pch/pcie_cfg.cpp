/*
 * Turns a configuration address into an ECAM window address and makes a single memory-mapped
 * access there. The two modify helpers are a 16-bit read followed by a 16-bit write, so a register
 * change between them is overwritten. Writes return the value sent, not a read-back.
 */
#include "pch/pcie_cfg.h"

#include "platform/platform.h"

UINT8 PcieCfgRead8(UINT64 Address) { return MmioRead8(PcieCfgWindowAddress(Address)); }
UINT16 PcieCfgRead16(UINT64 Address) { return MmioRead16(PcieCfgWindowAddress(Address)); }
UINT32 PcieCfgRead32(UINT64 Address) { return MmioRead32(PcieCfgWindowAddress(Address)); }

UINT8 PcieCfgWrite8(UINT64 Address, UINT8 Value) {
  MmioWrite8(PcieCfgWindowAddress(Address), Value);
  return Value;
}

UINT16 PcieCfgWrite16(UINT64 Address, UINT16 Value) {
  MmioWrite16(PcieCfgWindowAddress(Address), Value);
  return Value;
}

UINT32 PcieCfgWrite32(UINT64 Address, UINT32 Value) {
  MmioWrite32(PcieCfgWindowAddress(Address), Value);
  return Value;
}

UINT16 PcieCfgOr16(UINT64 Address, UINT16 OrData) {
  return PcieCfgWrite16(Address, static_cast<UINT16>(PcieCfgRead16(Address) | OrData));
}

// AndData names the bits to keep: a register holding 0x1234, with AndData 0xFF00 and OrData
// 0x0056, is written as 0x1256.
UINT16 PcieCfgAndThenOr16(UINT64 Address, UINT16 AndData, UINT16 OrData) {
  return PcieCfgWrite16(Address,
                        static_cast<UINT16>((PcieCfgRead16(Address) & AndData) | OrData));
}
