// PCH identification: the host's MCHBAR block, the host variant, the PCH series with its
// second PCH bus, and the eSPI device id of the PCH named by the PCH location HOB. Every
// query reads the hardware (and the HOB list) again; nothing is kept between calls.
#pragma once

#include "pch/pcie_cfg.h"

// Configuration addresses on bus 0, segment 0.
constexpr UINT64 HOST_BRIDGE_CFG = PcieCfgAddress(0, 0, 0, 0, 0);
constexpr UINT64 PCH_LPC_CFG = PcieCfgAddress(0, 0, 31, 0, 0);
constexpr UINT32 PCI_DEVICE_ID_OFFSET = 0x02;

// LPC/eSPI controller (device 31, function 0) on another bus of segment 0.
constexpr UINT64 PchLpcCfgOnBus(UINT8 Bus) { return PcieCfgAddress(0, Bus, 31, 0, 0); }

// PCH series from the bus-0 LPC/eSPI device id; PCH_SERIES_UNKNOWN when not recognised.
typedef INT8 PchSeries;
constexpr PchSeries PCH_SERIES_UNKNOWN = -1;

// Names the HOB whose data bytes 0 and 1 are the PCH's segment and eSPI bus.
inline constexpr EFI_GUID PCH_LOCATION_HOB_GUID = {
    0x33572D2B, 0x234C, 0x4E69, {0x95, 0x9E, 0xAF, 0x84, 0x9C, 0x10, 0x78, 0x88}};

// MCHBAR base: the low 32 bits of host bridge register 0x48, enable bit cleared.
UINT32 GetMchBar(VOID);
BOOLEAN IsHostVariant4(VOID);
// Host variant byte (host bridge register 0xFC).
UINT8 GetHostVariant(VOID);
PchSeries GetPchSeries(VOID);
// Series 1 and 3 duplicate the LPC/eSPI decode registers on a second PCH bus.
BOOLEAN HasSecondPchBus(VOID);
UINT8 GetSecondPchBus(VOID);
// Device id of the PCH's eSPI controller, or 0xFFFF when no PCH bus is known.
UINT16 ReadPchEspiDid(VOID);
