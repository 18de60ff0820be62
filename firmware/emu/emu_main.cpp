// The emulated machine's main line, entered in flat 32-bit mode from the reset vector:
// the platform set-up, the scenario, the Foundation, then the module as the PEI
// Foundation would run it (entry point, then IsRecovery through the PPI), each step
// reported on the debug console, and the exit through the debug-exit device.
#include "firmware/emu/foundation_glue.h"
#include "firmware/emu/fw_cfg.h"
#include "firmware/emu/module_run.h"
#include "firmware/emu/platform_init.h"
#include "firmware/emu/report.h"
#include "firmware/emu/scenario.h"
#include "platform/platform.h"

// The reset code loads the stack pointer from here.
extern "C" const UINT32 EmuStackTop = EMU_STACK_TOP;

[[noreturn]] static VOID Exit(UINT8 Code) {
  IoWrite8(IO_PORT{EMU_EXIT_PORT}, Code);
  for (;;) __asm__ __volatile__("cli; hlt");
}

[[noreturn]] static VOID Fail(const CHAR8 *Reason) {
  ReportText("EMU: failed: ");
  ReportText(Reason);
  ReportText("\n");
  Exit(EMU_EXIT_FAILED);
}

// "EMU: failed: opt/isr/variables line 2: not a GUID in registry form".
[[noreturn]] static VOID FailOnFile(const EMU_RAM *Ram) {
  ReportText("EMU: failed: ");
  ReportText(Ram->ErrorFile);
  ReportText(" line ");
  ReportDecimal(Ram->ErrorLine);
  ReportText(": ");
  ReportText(Ram->ErrorReason);
  ReportText("\n");
  Exit(EMU_EXIT_FAILED);
}

static VOID Wait(UINT32 Milliseconds) {
  for (UINT32 Elapsed = 0; Elapsed < Milliseconds; Elapsed++) {
    const UINT32 Start = PmTimerRead();
    while (((PmTimerRead() - Start) & PM_TIMER_MASK) < PM_TIMER_TICKS_PER_MS) {
    }
  }
}

extern "C" [[noreturn]] VOID EmuMain(VOID) {
  PlatformInit();
  ReportText("EMU: start\n");
  EMU_RAM *Ram = EmuRam();
  EMU_SCENARIO Scenario;
  if (!FwCfgPresent()) Fail("no fw_cfg device");
  WarnUnknownScenarioFiles();
  if (!ReadScenario(Ram, &Scenario)) FailOnFile(Ram);
  if (Scenario.BiosControl != EMU_NO_BIOS_CONTROL) WriteBiosControl(static_cast<UINT8>(Scenario.BiosControl));
  const EFI_PEI_SERVICES **PeiServices = StartFoundation(Ram, &Scenario);
  if (PeiServices == nullptr) Fail("the Foundation did not start");
  RunEntryLines(Ram);
  if (Scenario.DelayMs != 0) {
    ReportText("EMU: waiting ");
    ReportDecimal(Scenario.DelayMs);
    ReportText(" ms\n");
    Wait(Scenario.DelayMs);
  }
  if (!RunModule(Ram, PeiServices, &Scenario)) FailOnFile(Ram);
  if (Scenario.CmosFill != EMU_NO_CMOS_FILL) FillUpperCmos(static_cast<UINT8>(Scenario.CmosFill));
  ReportMachineState();
  ReportText("EMU: done\n");
  Exit(EMU_EXIT_DONE);
}
