/*
 * Turns raw Foundation records and values into the words the reports print. FoundationCallText
 * puts a line together from the other helpers: the service name from a table indexed by the
 * service number, GUIDs through a scan of the known ones, numbers in hexadecimal and the status
 * last. The tables are constant and the functions keep no state, so they can be called in any
 * order.
 */
#include "tools/scenario/report_names.h"

#include <cstdio>
#include <iterator>

#include "fv_integrity/fv_check.h"
#include "fv_integrity/rom_area_list.h"
#include "pch/config_table.h"
#include "pch/pch_info.h"
#include "format/format.h"
#include "recovery/is_recovery_ppi.h"
#include "tools/workbench/pi_compare.h"

namespace scenario {

namespace {
// The services in the order of FOUNDATION_SERVICE.
constexpr const char *SERVICE_NAMES[] = {
    "InstallPpi",       "ReInstallPpi",      "LocatePpi",         "NotifyPpi",
    "GetBootMode",      "SetBootMode",       "GetHobList",        "CreateHob",
    "FfsFindNextVolume", "FfsFindNextFile",  "FfsFindSectionData", "InstallPeiMemory",
    "AllocatePages",    "AllocatePool",      "CopyMem",           "SetMem",
    "ReportStatusCode", "ResetSystem",       "FfsFindFileByName", "FfsGetFileInfo",
    "FfsGetVolumeInfo", "RegisterForShadow", "FindSectionData3",  "FfsGetFileInfo2",
    "ResetSystem2",     "FreePages",         "GetVariable",       "NextVariableName",
    "PcdGet32",         "CpuIo",             "PciCfg",
};
// Catches a service added without a name, but not two names swapped: the order has to be kept by
// hand.
static_assert(std::size(SERVICE_NAMES) == FoundationServiceCount);

struct KnownGuid {
  const EFI_GUID *Guid;
  const char *Name;
};
constexpr KnownGuid KNOWN_GUIDS[] = {
    {&IS_RECOVERY_PPI_GUID, "IsRecovery PPI"},
    {&EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID, "EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI"},
    {&FLASH_UPDATE_SIGNAL1_PPI_GUID, "flash-update signal PPI 1"},
    {&FLASH_UPDATE_SIGNAL2_PPI_GUID, "flash-update signal PPI 2"},
    {&EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID, "EFI_PEI_READ_ONLY_VARIABLE2_PPI"},
    {&EFI_PEI_PCD_PPI_GUID, "EFI_PEI_PCD_PPI"},
    {&FV_NETWORK_PCD_TOKEN_SPACE_GUID, "FV_NETWORK PCD token space"},
    {&ROM_LAYOUT_FILE_GUID, "ROM layout file"},
    {&ROM_AREA_LIST_HOB_GUID, "ROM area list HOB"},
    {&PCH_CONFIG_HOB_GUID, "PCH configuration HOB"},
    {&PCH_LOCATION_HOB_GUID, "PCH location HOB"},
};
}  // namespace

// Digits is a minimum: 0x12345 with Digits 4 still prints whole, as "0x12345".
std::string Hex(uint32_t Value, int Digits) {
  char Text[16];
  snprintf(Text, sizeof(Text), "0x%0*X", Digits, Value);
  return Text;
}

std::string StatusText(EFI_STATUS Status) {
  char Text[64];
  FormatMessage(Text, sizeof(Text), 0, "%r", Status);
  return Text;
}

std::string GuidName(const EFI_GUID &Guid) {
  for (const KnownGuid &K : KNOWN_GUIDS) {
    if (*K.Guid == Guid) return std::string(K.Name) + " " + GuidText(Guid);
  }
  return GuidText(Guid);
}

const char *ServiceName(FOUNDATION_SERVICE Service) {
  // The test keeps a number past the table from indexing beyond its end.
  return Service < FoundationServiceCount ? SERVICE_NAMES[Service] : "unknown service";
}

std::string FoundationCallText(const FOUNDATION_CALL_RECORD &R) {
  std::string Out = ServiceName(R.Service);
  if (R.Name[0] != 0) {
    // Each UTF-16 unit is narrowed to one char below, which keeps a name intact as long as it is
    // ASCII.
    const std::u16string Name(R.Name);
    Out += " " + std::string(Name.begin(), Name.end());
  }
  for (UINT32 I = 0; I < R.GuidCount && I < FOUNDATION_RECORD_GUIDS; I++) Out += " " + GuidName(R.Guids[I]);
  // A PCD read ends here, with the value read in the place where other services show a status.
  if (R.Service == FoundationPcdGet32) return Out + " token " + Hex(R.Instance) + " = " + Hex(R.Value);
  if (R.Service == FoundationReportStatusCode) Out += " type " + Hex(R.Type) + " value " + Hex(R.Value, 8);
  if (R.Service == FoundationCreateHob) Out += " type " + Hex(R.Type, 4) + " length " + Hex(R.Value);
  return Out + ": " + StatusText(R.Status);
}

// Trailing line ends go first, so they leave no spaces behind. A CR LF pair inside becomes two
// spaces: "a\r\nb\n" gives "a  b".
std::string OneLine(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  for (char &C : Text) {
    if (C == '\n' || C == '\r') C = ' ';
  }
  return Text;
}

}  // namespace scenario
