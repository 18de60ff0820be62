// The module entry, the IsRecovery service and the two condition lists it walks.
#pragma once

#include "recovery/is_recovery_ppi.h"

// A condition: TRUE (any non-zero value) asks for the path of the list it is in.
typedef BOOLEAN(EFIAPI *CONDITION_CHECK)(const EFI_PEI_SERVICES **PeiServices);

// NULL-terminated, at least one condition each; the first TRUE decides.
extern const CONDITION_CHECK RecoveryCheckList[];
extern const CONDITION_CHECK FlashUpdateCheckList[];

extern const IS_RECOVERY_PPI IsRecoveryPpi;
extern const EFI_PEI_PPI_DESCRIPTOR IsRecoveryPpiList[];
extern const EFI_PEI_PPI_DESCRIPTOR RecoveryModePpiList[];
extern const EFI_PEI_PPI_DESCRIPTOR FlashUpdatePpiList[];

// PEIM entry point: installs the IsRecovery PPI and returns the InstallPpi status.
// C linkage: the links (in place and PE32) name it as the image's entry point.
extern "C" EFI_STATUS EFIAPI ModuleEntry(EFI_PEI_FILE_HANDLE FileHandle,
                                         const EFI_PEI_SERVICES **PeiServices);

// Stores BOOT_PATH_NORMAL, _RECOVERY or _FLASH_UPDATE in *BootPath.
EFI_STATUS EFIAPI IsRecovery(const EFI_PEI_SERVICES **PeiServices, UINT32 *BootPath);

// Calls the conditions of List in order with PeiServices, the first one before the
// end is looked for; TRUE at the first that answers non-zero, FALSE at the NULL.
BOOLEAN WalkCheckList(const CONDITION_CHECK *List, const EFI_PEI_SERVICES **PeiServices);
