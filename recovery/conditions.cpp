#include "recovery/conditions.h"

#include "pch/pcie_cfg.h"
#include "pei/pei_services.h"
#include "recorder/debug_log.h"

namespace {
// BIOS control register of 00:1f.0 and of 80:1f.5.
constexpr UINT64 BIOS_CONTROL_BUS0 = PcieCfgAddress(0, 0x00, 31, 0, 0xDC);
constexpr UINT64 BIOS_CONTROL_BUS80 = PcieCfgAddress(0, 0x80, 31, 5, 0xDC);
constexpr UINT8 BIOS_CONTROL_TOP_SWAP = 0x10;

constexpr EFI_GUID MEDIA_CAPSULE_VARIABLE_GUID = {
    0x01368881, 0xC4AD, 0x4B1D, {0xB6, 0x31, 0xD5, 0x7A, 0x8E, 0xC8, 0xDB, 0x6B}};
constexpr CHAR16 MEDIA_CAPSULE_VARIABLE_NAME[] = u"KelMediaCapsuleVariableName";
}  // namespace

// Out of line: both TopSwap conditions read the two registers through one body.
__attribute__((noinline)) BOOLEAN KelIsTopSwapOn(VOID) {
  const UINT8 Bus0 = PcieCfgRead8(BIOS_CONTROL_BUS0);
  const UINT8 Bus80 = PcieCfgRead8(BIOS_CONTROL_BUS80);
  return (Bus0 & Bus80 & BIOS_CONTROL_TOP_SWAP) != 0 ? TRUE : FALSE;
}

BOOLEAN EFIAPI RecoveryWhenTopSwap(const EFI_PEI_SERVICES **PeiServices) {
  (VOID) PeiServices;
  if (!KelIsTopSwapOn()) {
    return FALSE;
  }
  // The function's name is part of the text, not an argument: one literal and one push less.
  DebugLog(LOG_ERROR, "[RecoveryWhenTopSwap] TopSwap on, enter recovery mode\n");
  return TRUE;
}

BOOLEAN EFIAPI AlwaysFalseCheck(const EFI_PEI_SERVICES **PeiServices) {
  (VOID) PeiServices;
  return FALSE;
}

BOOLEAN EFIAPI IsTopSwapRecovery(const EFI_PEI_SERVICES **PeiServices) {
  (VOID) PeiServices;
  DebugLog(LOG_INFO, "IsTopSwapRecovery: Calling KelIsTopSwapOn\n");
  return KelIsTopSwapOn();
}

// Asks only for the size: with DataSize 0 a variable holding any data answers
// EFI_BUFFER_TOO_SMALL, which is the one answer that means present.
BOOLEAN EFIAPI IsMediaCapsulePresent(const EFI_PEI_SERVICES **PeiServices) {
  (VOID) PeiServices;
  const auto *Variables = static_cast<const EFI_PEI_READ_ONLY_VARIABLE2_PPI *>(
      PeiLocatePpiInterface(&EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID));
  if (Variables == nullptr) {
    return FALSE;
  }
  UINTN DataSize = 0;
  const EFI_STATUS Status =
      Variables->GetVariable(Variables, MEDIA_CAPSULE_VARIABLE_NAME,
                             &MEDIA_CAPSULE_VARIABLE_GUID, nullptr, &DataSize, nullptr);
  return Status == EFI_BUFFER_TOO_SMALL ? TRUE : FALSE;
}
