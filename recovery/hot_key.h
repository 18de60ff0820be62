// The recovery hot key: Ctrl+Home held on the 8042 keyboard at boot asks for recovery.
#pragma once

#include "pei/pei_services_table.h"

// Recovery condition, first of RecoveryCheckList. Looks at the keyboard only when the
// LastBoot variable cannot be read or the PCH policy asks for it on every boot; then
// answers TRUE when Ctrl (0x1D) and Home (0x47) arrive within 15 polls about 6 ms apart.
// The read-only variable PPI is located through PeiServices.
BOOLEAN EFIAPI IsRecoveryHotKeyPressed(const EFI_PEI_SERVICES **PeiServices);

// Waits 21480 ticks of the ACPI PM timer at port 0x1808 (about 6.0 ms), across at most
// one wrap of its 24-bit count; gives up early on a timer that does not count (a run
// of equal readings longer than a counting one can give).
VOID KeyboardStall(VOID);
