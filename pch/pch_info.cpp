#include "pch/pch_info.h"

#include "pei/hob.h"
#include "platform/platform.h"

namespace {
constexpr UINT32 MCHBAR_OFFSET = 0x48;
constexpr UINT32 MCHBAR_ENABLE = 0x1;
constexpr UINT32 HOST_VARIANT_OFFSET = 0xFC;
constexpr UINT8 HOST_VARIANT_4 = 4;
constexpr UINT32 SECOND_PCH_BUS_IN_MCHBAR = 0x6DA8;

constexpr UINT16 PCH_SERIES_ID_MASK = 0xFFE0;

// Device ids (AND PCH_SERIES_ID_MASK) of the known series, by series number.
constexpr UINT16 PCH_SERIES_0_DEVICE_ID = 0x7E00;
constexpr UINT16 PCH_SERIES_1_DEVICE_ID = 0xAE00;
constexpr UINT16 PCH_SERIES_2_DEVICE_ID = 0x7700;
constexpr UINT16 PCH_SERIES_3_DEVICE_ID = 0xB700;
constexpr UINT16 PCH_SERIES_DEVICE_IDS[] = {PCH_SERIES_0_DEVICE_ID, PCH_SERIES_1_DEVICE_ID,
                                            PCH_SERIES_2_DEVICE_ID, PCH_SERIES_3_DEVICE_ID};

// Data bytes of the PCH location HOB, after the GUID HOB header.
constexpr UINT32 PCH_LOCATION_SEGMENT = sizeof(EFI_HOB_GUID_TYPE) + 0;
constexpr UINT32 PCH_LOCATION_BUS = sizeof(EFI_HOB_GUID_TYPE) + 1;
constexpr UINT16 NO_PCH_DEVICE_ID = 0xFFFF;
}  // namespace

UINT32 GetMchBar(VOID) {
  return PcieCfgRead32(HOST_BRIDGE_CFG + MCHBAR_OFFSET) & ~MCHBAR_ENABLE;
}

UINT8 GetHostVariant(VOID) { return PcieCfgRead8(HOST_BRIDGE_CFG + HOST_VARIANT_OFFSET); }

BOOLEAN IsHostVariant4(VOID) { return GetHostVariant() == HOST_VARIANT_4 ? TRUE : FALSE; }

namespace {
UINT16 ReadSeriesId(VOID) {
  return PcieCfgRead16(PCH_LPC_CFG + PCI_DEVICE_ID_OFFSET) & PCH_SERIES_ID_MASK;
}
}  // namespace

PchSeries GetPchSeries(VOID) {
  const UINT16 Id = ReadSeriesId();
  for (UINT32 Series = 0; Series < sizeof(PCH_SERIES_DEVICE_IDS) / sizeof(UINT16); Series++) {
    if (PCH_SERIES_DEVICE_IDS[Series] == Id) {
      return static_cast<PchSeries>(Series);
    }
  }
  return PCH_SERIES_UNKNOWN;
}

BOOLEAN HasSecondPchBus(VOID) {
  // Series 1 and 3 duplicate the LPC/eSPI decode registers there, told by their ids alone.
  const UINT16 Id = ReadSeriesId();
  return Id == PCH_SERIES_1_DEVICE_ID || Id == PCH_SERIES_3_DEVICE_ID ? TRUE : FALSE;
}

// The raw byte names the bus below the second PCH on variant-4 hosts.
UINT8 GetSecondPchBus(VOID) {
  UINT8 Bus = MmioRead8(GetMchBar() + SECOND_PCH_BUS_IN_MCHBAR);
  if (IsHostVariant4()) {
    Bus = static_cast<UINT8>(Bus + 1);
  }
  return Bus;
}

UINT16 ReadPchEspiDid(VOID) {
  UINT8 Segment = 0;
  UINT8 Bus = 0;
  const UINT8 *Hob = static_cast<const UINT8 *>(FindFirstGuidHob(&PCH_LOCATION_HOB_GUID));
  if (Hob != nullptr) {
    Segment = Hob[PCH_LOCATION_SEGMENT];
    Bus = Hob[PCH_LOCATION_BUS];
  }
  if (Bus == 0) {
    return NO_PCH_DEVICE_ID;
  }
  // Only bit 0 of a segment reaches the window: said here, the 64-bit address is not
  // composed in full.
  return PcieCfgRead16(PcieCfgAddress(Segment & 1u, Bus, 31, 0, PCI_DEVICE_ID_OFFSET));
}
