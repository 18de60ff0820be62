// The top-swap, stub and media-capsule conditions of the two condition lists.
#pragma once

#include "pei/pei_services_table.h"

// TRUE when the top-swap bit is set in the BIOS control register of both PCH functions
// (00:1f.0 and 80:1f.5); an absent function reads all ones and leaves it to the other.
BOOLEAN KelIsTopSwapOn(VOID);

BOOLEAN EFIAPI RecoveryWhenTopSwap(const EFI_PEI_SERVICES **PeiServices);
BOOLEAN EFIAPI AlwaysFalseCheck(const EFI_PEI_SERVICES **PeiServices);
BOOLEAN EFIAPI IsTopSwapRecovery(const EFI_PEI_SERVICES **PeiServices);
// TRUE when the media-capsule variable exists with data in it.
BOOLEAN EFIAPI IsMediaCapsulePresent(const EFI_PEI_SERVICES **PeiServices);
