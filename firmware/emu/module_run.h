// Runs the module on the emulated machine as the PEI Foundation would, and reports what
// happened: each call's status, boot path, PM-timer ticks and stack depth, the PPIs
// installed and the status codes reported during it.
#pragma once

#include "firmware/emu/emu_ram.h"

// Hands each line of the scenario's entry trace file to the module's DebugLog, as the
// modules that run before this one would print their entry lines.
VOID RunEntryLines(EMU_RAM *Ram);
// Calls ModuleEntry once, locates the IsRecovery PPI and calls IsRecovery Calls times;
// switches the ACPI decode off after call AcpiOffAfter (0: never), so that the later
// calls find the PM timer's port reading all ones (and report 0 ticks).
VOID RunModule(EMU_RAM *Ram, const EFI_PEI_SERVICES **PeiServices, UINT32 Calls,
               UINT32 AcpiOffAfter);
// The 8042 command byte and the upper CMOS bank after the run.
VOID ReportMachineState(VOID);
