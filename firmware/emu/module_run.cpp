/*
 * Runs the module's calls and turns each one into report lines. RunModule starts the module, looks
 * up its PPI and loops over the scenario's calls. That loop and RunEntryPoint follow one order:
 * clear the Foundation's call log, call through MeasuredCall, then print the cost and the logged
 * records. The log in EMU_RAM holds one step at a time, so it must be reported before the next
 * clear.
 */
#include "firmware/emu/module_run.h"

#include "firmware/emu/machine_probe.h"
#include "firmware/emu/platform_init.h"
#include "firmware/emu/report.h"
#include "firmware/emu/scenario.h"
#include "firmware/emu/user_mode.h"
#include "recorder/debug_log.h"
#include "recovery/is_recovery_ppi.h"

// Every unused stack word holds this before a measured call; the lowest word that no
// longer does marks the call's depth.
constexpr UINT32 STACK_PAINT = 0x5AC3A5C3;
constexpr UINT8 UPPER_CMOS_FIRST = 0x80;
constexpr UINT32 CMOS_BYTES_PER_LINE = 16;

struct CALL_COST {
  UINT32 Ticks;
  UINT32 StackBytes;
};

// Paints the free stack below this frame, runs Function, and measures the PM-timer ticks
// it took and how deep below this frame it wrote.
template <class Function, class... Arguments>
__attribute__((noinline)) static EFI_STATUS MeasuredCall(CALL_COST *Cost, Function Call,
                                                         Arguments... Args) {
  UINTN StackPointer;
  __asm__ __volatile__("movl %%esp, %0" : "=r"(StackPointer));
  UINT32 *Word = reinterpret_cast<UINT32 *>(EMU_STACK_BOTTOM);
  // Paint stops just below ESP, sparing this frame: with ESP at 0x20FF00, 0xFF00 / 4 = 0x3FC0
  // words. The fill is inline because a called routine would paint over its own return address.
  UINTN Count = (StackPointer - EMU_STACK_BOTTOM) / sizeof(UINT32);
  __asm__ __volatile__("cld; rep stosl" : "+D"(Word), "+c"(Count) : "a"(STACK_PAINT) : "memory");

  const UINT32 Start = PmTimerRead();
  // At ring 3, its stack where a direct call's would be.
  const EFI_STATUS Status = RunUnprivileged(Call, Args..., StackPointer);
  const UINT32 End = PmTimerRead();

  // Climbs from the stack's bottom to the first word that lost its paint. If that is 0x20FC00 with
  // ESP at 0x20FF00, the depth is 0x300 = 768 bytes. Space reserved deeper but not written is not
  // counted.
  const volatile UINT32 *Lowest = reinterpret_cast<const volatile UINT32 *>(EMU_STACK_BOTTOM);
  while (reinterpret_cast<UINTN>(Lowest) < StackPointer && *Lowest == STACK_PAINT) Lowest++;
  // The mask keeps the difference right across one wrap of the counter: from PM_TIMER_MASK - 1 to
  // 3 is 5 ticks. A call longer than a full turn loses the whole turns.
  Cost->Ticks = (End - Start) & PM_TIMER_MASK;
  Cost->StackBytes = static_cast<UINT32>(StackPointer - reinterpret_cast<UINTN>(Lowest));
  return Status;
}

// Opens a report line that the caller must finish. Number 0 leaves the number out; numbered calls
// start at 1.
static VOID ReportStep(const CHAR8 *Step, UINT32 Number) {
  ReportText("EMU: ");
  ReportText(Step);
  if (Number != 0) {
    ReportText(" ");
    ReportDecimal(Number);
  }
}

// The PPIs installed and the status codes reported since the call log was cleared.
static VOID ReportRecords(const FOUNDATION_STATE *State, const CHAR8 *Step, UINT32 Number) {
  for (UINT32 Index = 0; Index < State->RecordCount; Index++) {
    const FOUNDATION_CALL_RECORD *Record = &State->Records[Index];
    // Refusals are tested first, so that their GUIDs are not listed as installed by the next
    // branch.
    if (Record->Service == FoundationInstallPpi && EFI_ERROR(Record->Status)) {
      // The stand-in Foundation's PPI database is bounded; many calls can fill it.
      ReportStep(Step, Number);
      ReportText(" install refused ");
      ReportHex(Record->Status);
      ReportText("\n");
    } else if (Record->Service == FoundationInstallPpi) {
      // One install call can bring several PPIs; each GUID gets its own line.
      for (UINT32 Guid = 0; Guid < Record->GuidCount; Guid++) {
        ReportStep(Step, Number);
        ReportText(" installed ");
        ReportGuid(&Record->Guids[Guid]);
        ReportText("\n");
      }
    } else if (Record->Service == FoundationReportStatusCode) {
      ReportStep(Step, Number);
      ReportText(" status code type ");
      ReportHex(Record->Type);
      ReportText(" value ");
      ReportHex(Record->Value);
      ReportText("\n");
    }
  }
  if (State->RecordsLost != 0) {
    ReportText("EMU: Foundation call log full\n");
  }
}

// Leaves the line open, so that RunModule can add the boot path.
static VOID ReportCost(EFI_STATUS Status, const CALL_COST *Cost) {
  ReportText(" status ");
  ReportHex(Status);
  ReportText(" ticks ");
  ReportDecimal(Cost->Ticks);
  ReportText(" stack ");
  ReportDecimal(Cost->StackBytes);
}

static UINT32 EFIAPI LogEntryLine(const CHAR8 *Line, UINT32) {
  // The line is an argument, not the format, so a percent sign in it is printed as it stands.
  DebugLog(LOG_INFO, "%a\n", Line);
  return 0;
}

// Through the ports, at ring 3, as the module reads them.
static UINT32 EFIAPI ReadUpperCmosAt(UINT32 Index, UINT32) { return ReadUpperCmos(static_cast<UINT8>(Index)); }

static UINT32 EFIAPI WriteUpperCmosAt(UINT32 Index, UINT32 Value) {
  WriteUpperCmos(static_cast<UINT8>(Index), static_cast<UINT8>(Value));
  return 0;
}

VOID FillUpperCmos(UINT8 Mask) {
  // Index is wider than a byte: a UINT8 would wrap from 0xFF to 0 and the loop would not end.
  for (UINT32 Index = UPPER_CMOS_FIRST; Index <= 0xFF; Index++) {
    RunUnprivilegedHere(WriteUpperCmosAt, Index, Index ^ Mask);
  }
  ReportText("EMU: cmos filled\n");
}

VOID RunEntryLines(EMU_RAM *Ram) {
  if (!ReadScenarioText(Ram, EMU_CFG_ENTRIES)) return;
  CHAR8 *Line = Ram->Text;
  while (*Line != '\0') {
    CHAR8 *End = Line;
    while (*End != '\0' && *End != '\n') End++;
    // Noted before the NUL overwrites the newline; otherwise the end of the text would look like
    // one more line end and the walk would run past it. For "a\n\nb" the lines a and b are run and
    // the empty one is skipped.
    const BOOLEAN Last = *End == '\0';
    *End = '\0';
    if (*Line != '\0') {
      ReportText("EMU: entry line ");
      ReportText(Line);
      ReportText("\n");
      RunUnprivilegedHere(LogEntryLine, static_cast<const CHAR8 *>(Line), 0u);
    }
    if (Last) break;
    Line = End + 1;
  }
}

EFI_STATUS RunEntryPoint(EMU_RAM *Ram, EFI_PEIM_ENTRY_POINT2 Entry, EFI_PEI_FILE_HANDLE File,
                         const EFI_PEI_SERVICES **PeiServices) {
  FOUNDATION_STATE *State = &Ram->Foundation;
  CALL_COST Cost;
  // The log is cleared before each step, so that any number of calls fits in it.
  FoundationClearRecords(State);
  const EFI_STATUS Status = MeasuredCall(&Cost, Entry, File, PeiServices);
  ReportStep("ModuleEntry", 0);
  ReportCost(Status, &Cost);
  ReportText("\n");
  ReportRecords(State, "ModuleEntry", 0);
  return Status;
}

BOOLEAN RunModule(EMU_RAM *Ram, const EFI_PEI_SERVICES **PeiServices, const EMU_SCENARIO *Scenario) {
  FOUNDATION_STATE *State = &Ram->Foundation;
  StartModule(Ram, PeiServices);
  CALL_COST Cost;
  VOID *Interface = nullptr;
  EFI_STATUS Status =
      (*PeiServices)->LocatePpi(PeiServices, &IS_RECOVERY_PPI_GUID, 0, nullptr, &Interface);
  if (EFI_ERROR(Status)) {
    ReportText("EMU: IsRecovery PPI not found\n");
    // A missing PPI is a result to report, not a scenario error: FALSE would make EmuMain print an
    // error file and line that were not set here.
    return TRUE;
  }
  const IS_RECOVERY_PPI *Ppi = static_cast<const IS_RECOVERY_PPI *>(Interface);
  for (UINT32 Call = 1; Call <= Scenario->Calls; Call++) {
    BOOLEAN NewVariables;
    // Files are read just before their call, so a bad one for call 3 ends the run after calls 1
    // and 2 were reported.
    if (!ReadCallVariables(Ram, Call, &NewVariables)) return FALSE;
    UINT32 BiosControl;
    if (!ReadCallBiosControl(Ram, Call, &BiosControl)) return FALSE;
    if (BiosControl != EMU_NO_BIOS_CONTROL) WriteBiosControl(static_cast<UINT8>(BiosControl));
    if (NewVariables) {
      FoundationSetVariables(State, Ram->Variables, Ram->VariableCount);
      ReportStep("call", Call);
      ReportText(" variables changed\n");
    }
    ReportStep("call", Call);
    ReportText(" begins\n");
    if (Call == Scenario->AcpiOffBefore) {
      AcpiDecodeOff();
      ReportText("EMU: ACPI decode off\n");
    }
    // Indexed by the call number itself, so the array must reach index Calls.
    if (Scenario->StopBefore[Call]) {
      ReportStep("call", Call);
      ReportText(" stops for the host\n");
      StopForHost();
    }
    // Preset so that a call that returns without writing a path shows as 4294967295.
    UINT32 BootPath = 0xFFFFFFFF;
    FoundationClearRecords(State);
    Status = MeasuredCall(&Cost, Ppi->IsRecovery, PeiServices, &BootPath);
    ReportStep("call", Call);
    ReportCost(Status, &Cost);
    ReportText(" path ");
    ReportDecimal(BootPath);
    ReportText("\n");
    ReportRecords(State, "call", Call);
    // Switched off only after MeasuredCall has taken its end reading, so this call's ticks still
    // count.
    if (Call == Scenario->AcpiOffAfter) {
      AcpiDecodeOff();
      ReportText("EMU: ACPI decode off\n");
    }
  }
  return TRUE;
}

VOID ReportMachineState(VOID) {
  ReportText("EMU: kbc command byte ");
  ReportHexByte(ReadKeyboardCommandByte());
  ReportText("\n");
  for (UINT32 Index = UPPER_CMOS_FIRST; Index <= 0xFF; Index++) {
    if ((Index - UPPER_CMOS_FIRST) % CMOS_BYTES_PER_LINE == 0) {
      ReportText("EMU: cmos ");
      ReportHexByte(static_cast<UINT8>(Index));
      ReportText(":");
    }
    ReportText(" ");
    ReportHexByte(static_cast<UINT8>(RunUnprivilegedHere(ReadUpperCmosAt, Index, 0u)));
    // Index 0x8F gives 15 and ends the first line; the 128 bytes make 8 lines.
    if ((Index - UPPER_CMOS_FIRST) % CMOS_BYTES_PER_LINE == CMOS_BYTES_PER_LINE - 1) {
      ReportText("\n");
    }
  }
}
