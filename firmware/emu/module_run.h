// Runs the module on the emulated machine as the PEI Foundation would, and reports what
// happened: each call's status, boot path, PM-timer ticks and stack depth, the PPIs
// installed and the status codes reported during it.
#pragma once

#include "firmware/emu/emu_ram.h"
#include "firmware/emu/scenario.h"

// Hands each line of the scenario's entry trace file to the module's DebugLog, as the
// modules that run before this one would print their entry lines.
VOID RunEntryLines(EMU_RAM *Ram);
// Runs the module's entry point: dispatched from its FFS file by the Foundation
// (module_dispatch.cpp), or called where it is linked into the image's code
// (module_xip.cpp). Each image links one of the two.
VOID StartModule(EMU_RAM *Ram, const EFI_PEI_SERVICES **PeiServices);
// Calls an entry point once, measured, and reports its status, ticks, stack depth and
// the PPIs and status codes of the call.
EFI_STATUS RunEntryPoint(EMU_RAM *Ram, EFI_PEIM_ENTRY_POINT2 Entry, EFI_PEI_FILE_HANDLE File,
                         const EFI_PEI_SERVICES **PeiServices);
// Starts the module (StartModule), locates the IsRecovery PPI and calls IsRecovery
// as many times as the scenario says; stops the machine for the host before the calls
// it names; switches the ACPI decode off before or after the call it names (0: never),
// so that the later calls find the PM timer's port reading all ones (0 ticks).
// Takes up the variables the scenario gives for a call before it; FALSE when such a file
// cannot be understood (Ram->ErrorFile and the rest say why).
BOOLEAN RunModule(EMU_RAM *Ram, const EFI_PEI_SERVICES **PeiServices, const EMU_SCENARIO *Scenario);
// Writes Index ^ Mask to every upper-bank index through the ports, at ring 3.
VOID FillUpperCmos(UINT8 Mask);
// The 8042 command byte and the upper CMOS bank after the run, read through the ports.
VOID ReportMachineState(VOID);
