// A scenario of the emulated machine, read at run time from QEMU's fw_cfg files so that
// one image serves every test: how often to call IsRecovery, how long to wait first,
// which variables exist, the PCH configuration tables, the FV_NETWORK base, entry
// trace lines.
#pragma once

#include "firmware/emu/emu_ram.h"

constexpr UINT32 EMU_MAX_CALLS = 64;
constexpr UINT32 EMU_MAX_CONFIG_TABLES = 4;
// A PCH configuration HOB: the eSPI device id it serves and its table's policy word.
struct EMU_CONFIG_TABLE {
  UINT16 Key;
  UINT16 Policy;
};

struct EMU_SCENARIO {
  UINT32 Calls;
  UINT32 DelayMs;
  EMU_CONFIG_TABLE Tables[EMU_MAX_CONFIG_TABLES];  // published in this order
  UINT32 TableCount;
  UINT32 FvNetworkBase;
  UINT32 AcpiOffAfter;  // the ACPI decode is switched off after this call; 0: never
  UINT32 AcpiOffBefore;  // ... or before this one; 0: never
  UINT32 PcdPpi;        // 0: the Foundation starts without the PCD PPI
  // The machine stops for the host before these calls (index from 1), for it to queue
  // key events on the virtual clock at a point the guest has reached.
  BOOLEAN StopBefore[EMU_MAX_CALLS + 1];
  // After the calls every upper-bank index (0x80 to 0xFF) is written Index ^ CmosFill
  // through the ports, before the bank is reported; EMU_NO_CMOS_FILL: not.
  UINT32 CmosFill;
  // The LPC bridge's BIOS control register (00:1f.0 0xDC, where top swap is bit 4),
  // written before the module is dispatched; EMU_NO_BIOS_CONTROL: left at reset.
  UINT32 BiosControl;
};
constexpr UINT32 EMU_NO_BIOS_CONTROL = 0x100;
constexpr UINT32 EMU_NO_CMOS_FILL = 0x100;

// Fills Scenario and the variables in Ram from fw_cfg; absent files keep the defaults
// (one call, no wait, policy 0, FV_NETWORK at its place in the image, no variable,
// ACPI decode left on, the PCD PPI installed, no stop, no CMOS fill).
// FALSE when a file cannot be understood; Ram->ErrorFile, ErrorLine and ErrorReason
// then say which, where and why.
BOOLEAN ReadScenario(EMU_RAM *Ram, EMU_SCENARIO *Scenario);

// The variables the scenario gives from call Call on ("opt/isr/variables@N"), in Ram;
// *Changed says whether it gives any. FALSE when the file cannot be understood.
BOOLEAN ReadCallVariables(EMU_RAM *Ram, UINT32 Call, BOOLEAN *Changed);

// The BIOS control byte the scenario gives for call Call ("opt/isr/bios-control@N"), or
// EMU_NO_BIOS_CONTROL; FALSE when the file cannot be understood.
BOOLEAN ReadCallBiosControl(EMU_RAM *Ram, UINT32 Call, UINT32 *Value);

// Reports "EMU: warning: unknown fw_cfg file NAME" for every opt/isr/ file the image does
// not read (a misspelt name would otherwise be ignored without a word).
VOID WarnUnknownScenarioFiles(VOID);

// Reads the fw_cfg file Name into Ram->Text as a NUL-terminated string (cut to fit).
BOOLEAN ReadScenarioText(EMU_RAM *Ram, const CHAR8 *Name);
// Parses a number, decimal or 0x-prefixed hexadecimal, at *Text; moves *Text past it.
BOOLEAN ParseNumber(const CHAR8 **Text, UINT32 *Value);
// Parses a GUID in registry form at *Text; moves *Text past it.
BOOLEAN ParseGuid(const CHAR8 **Text, EFI_GUID *Guid);
