#include "recovery/is_recovery.h"

#include "fv_integrity/fv_check.h"
#include "pei/pei_services.h"
#include "platform/platform.h"
#include "recorder/debug_log.h"
#include "recovery/conditions.h"
#include "recovery/hot_key.h"

// The condition lists, one entry per line, in the order they are asked.
constexpr CONDITION_CHECK RecoveryCheckList[] = {
    IsRecoveryHotKeyPressed,
    IsFvCorrupted,
    RecoveryWhenTopSwap,
    AlwaysFalseCheck,
    IsTopSwapRecovery,
    nullptr,
};

constexpr CONDITION_CHECK FlashUpdateCheckList[] = {
    IsMediaCapsulePresent,
    AlwaysFalseCheck,
    nullptr,
};

// The walk calls the first entry before it looks for the end: a list holds at least one
// condition before the NULL that ends it.
template <UINTN N>
constexpr bool IsWellFormedList(const CONDITION_CHECK (&List)[N]) {
  return N >= 2 && List[N - 1] == nullptr;
}
static_assert(IsWellFormedList(RecoveryCheckList));
static_assert(IsWellFormedList(FlashUpdateCheckList));

constexpr IS_RECOVERY_PPI IsRecoveryPpi = {IsRecovery};

// The descriptors are constants of the image; the Foundation only reads them.
constexpr EFI_PEI_PPI_DESCRIPTOR IsRecoveryPpiList[] = {
    {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &IS_RECOVERY_PPI_GUID,
     const_cast<IS_RECOVERY_PPI *>(&IsRecoveryPpi)},
};

constexpr EFI_PEI_PPI_DESCRIPTOR RecoveryModePpiList[] = {
    {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
     &EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID, nullptr},
};

constexpr EFI_PEI_PPI_DESCRIPTOR FlashUpdatePpiList[] = {
    {EFI_PEI_PPI_DESCRIPTOR_PPI, &FLASH_UPDATE_SIGNAL1_PPI_GUID, nullptr},
    {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
     &FLASH_UPDATE_SIGNAL2_PPI_GUID, nullptr},
};

namespace {
// Recovery progress code: EFI_SOFTWARE_PEI_MODULE | EFI_SW_PEI_PC_RECOVERY_AUTO.
constexpr EFI_STATUS_CODE_VALUE EFI_SOFTWARE_PEI_MODULE = 0x03030000;
constexpr EFI_STATUS_CODE_VALUE EFI_SW_PEI_PC_RECOVERY_AUTO = 0x00001004;
constexpr EFI_GUID RECOVERY_STATUS_CODE_CALLER_ID = {
    0x8E199D3F, 0x3A74, 0x492B, {0x8C, 0xB3, 0x93, 0xD6, 0x68, 0xD8, 0x7D, 0x07}};

VOID EnterRecovery(VOID) {
  DebugLog(LOG_INFO, "Switch to recovery mode\n");
  PeiInstallPpi(RecoveryModePpiList);
  PeiReportStatusCode(EFI_PROGRESS_CODE,
                      EFI_SOFTWARE_PEI_MODULE | EFI_SW_PEI_PC_RECOVERY_AUTO, 0,
                      &RECOVERY_STATUS_CODE_CALLER_ID, nullptr);
}

// Both signalling PPIs in one call, through the services the caller handed in.
VOID EnterFlashUpdate(const EFI_PEI_SERVICES **PeiServices) {
  DebugLog(LOG_INFO, "Switch to flash update mode\n");
  (*PeiServices)->InstallPpi(PeiServices, FlashUpdatePpiList);
}
}  // namespace

extern "C" EFI_STATUS EFIAPI ModuleEntry(EFI_PEI_FILE_HANDLE FileHandle,
                                         const EFI_PEI_SERVICES **PeiServices) {
  (VOID) FileHandle;
  (VOID) PeiServices;
  const EFI_STATUS Status = PeiInstallPpi(IsRecoveryPpiList);
  DebugLog(LOG_INFO, "Install IsRecovery PPI: %r\n", Status);
  return Status;
}

namespace {
// Answers a condition, telling the workbench which one and what it said (nothing on the
// target).
BOOLEAN AskCondition(CONDITION_CHECK Condition, const EFI_PEI_SERVICES **PeiServices) {
  const auto Subject = reinterpret_cast<uintptr_t>(Condition);
  PlatformObserve(OBSERVED::ConditionCalled, Subject, 0);
  const BOOLEAN Answer = Condition(PeiServices);
  PlatformObserve(OBSERVED::ConditionAnswered, Subject, Answer);
  return Answer;
}
}  // namespace

BOOLEAN WalkCheckList(const CONDITION_CHECK *List, const EFI_PEI_SERVICES **PeiServices) {
  const CONDITION_CHECK *Entry = List;
  while (!AskCondition(*Entry, PeiServices)) {
    Entry++;
    if (*Entry == nullptr) {
      return FALSE;
    }
  }
  return TRUE;
}

// The statuses of InstallPpi and ReportStatusCode change neither BootPath nor the result.
EFI_STATUS EFIAPI IsRecovery(const EFI_PEI_SERVICES **PeiServices, UINT32 *BootPath) {
  // A NULL services pointer would be called through (conditions, flash-update install):
  // refused like a NULL BootPath, before anything runs.
  if (BootPath == nullptr || PeiServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (WalkCheckList(RecoveryCheckList, PeiServices)) {
    EnterRecovery();
    *BootPath = BOOT_PATH_RECOVERY;
  } else if (WalkCheckList(FlashUpdateCheckList, PeiServices)) {
    EnterFlashUpdate(PeiServices);
    *BootPath = BOOT_PATH_FLASH_UPDATE;
  } else {
    *BootPath = BOOT_PATH_NORMAL;
  }
  return EFI_SUCCESS;
}
