/*
 * Returns the 32-bit table address from the first configuration HOB whose key equals the eSPI
 * device id read from hardware.
 */
#include "pch/config_table.h"

#include "pch/pch_info.h"
#include "pei/hob.h"
#include "recorder/debug_log.h"

namespace {
// Fields of a PCH configuration HOB, offsets from the start of the HOB.
constexpr UINT32 CONFIG_HOB_ESPI_DID = 0x18;
// Data offset 4 after the 24-byte GUID HOB header: 0x18 + 4.
constexpr UINT32 CONFIG_HOB_TABLE = 0x1C;

UINT32 HobField(const VOID *Hob, UINT32 Offset) {
  return *reinterpret_cast<const UINT32 *>(static_cast<const UINT8 *>(Hob) + Offset);
}
}  // namespace

VOID *GetPchConfigTable(VOID) {
  for (const VOID *Hob = FindFirstGuidHob(&PCH_CONFIG_HOB_GUID); Hob != nullptr;
       Hob = FindNextGuidHob(&PCH_CONFIG_HOB_GUID, NextHob(Hob))) {
    DebugLog(LOG_INFO, "PCH eSPI DID %X\n", static_cast<UINT32>(ReadPchEspiDid()));
    // The 16-bit id is zero-extended, so a key with any upper bit set never matches.
    if (HobField(Hob, CONFIG_HOB_ESPI_DID) == static_cast<UINT32>(ReadPchEspiDid())) {
      return reinterpret_cast<VOID *>(static_cast<UINTN>(HobField(Hob, CONFIG_HOB_TABLE)));
    }
  }
  return nullptr;
}
