// The module started the way a PEI Foundation starts it: the Foundation's dispatcher
// finds its PEIM file in the boot volume, evaluates the dependency expression, checks
// the PE32 image and calls the entry point where the image lies (or from a relocated
// copy in RAM). Each PEIM's fate is reported.
#include "firmware/emu/module_run.h"
#include "firmware/emu/report.h"

constexpr UINT32 EMU_BOOT_VOLUME_INDEX = 0;

// The dispatcher's entry hook: the record of the PEIM being dispatched is the last one.
static EFI_STATUS CallEntry(VOID *Context, EFI_PEIM_ENTRY_POINT2 Entry, EFI_PEI_FILE_HANDLE File,
                            const EFI_PEI_SERVICES **PeiServices) {
  EMU_RAM *Ram = static_cast<EMU_RAM *>(Context);
  const FOUNDATION_DISPATCH_RECORD *Record = &Ram->Dispatch.Records[Ram->Dispatch.RecordCount - 1];
  ReportText("EMU: dispatched ");
  ReportGuid(&Record->Name);
  ReportText(" at ");
  ReportHex(Record->ImageAddress);
  ReportText(Record->Loaded ? " copied to RAM" : " in place");
  ReportText(" entry ");
  ReportHex(Record->EntryPoint);
  ReportText("\n");
  return RunEntryPoint(Ram, Entry, File, PeiServices);
}

VOID StartModule(EMU_RAM *Ram, const EFI_PEI_SERVICES **PeiServices) {
  (VOID) PeiServices;  // the dispatcher hands the Foundation's own to each PEIM
  FOUNDATION_DISPATCH *Dispatch = &Ram->Dispatch;
  Dispatch->LoadArea = Ram->LoadArea;
  Dispatch->LoadAreaSize = sizeof(Ram->LoadArea);
  Dispatch->Call = CallEntry;
  Dispatch->Context = Ram;
  FoundationDispatchVolume(&Ram->Foundation, EMU_BOOT_VOLUME_INDEX, Dispatch);
  for (UINT32 Index = 0; Index < Dispatch->RecordCount; Index++) {
    const FOUNDATION_DISPATCH_RECORD *Record = &Dispatch->Records[Index];
    if (Record->Result == DispatchRan) continue;
    ReportText("EMU: not dispatched ");
    ReportGuid(&Record->Name);
    ReportText(": ");
    ReportText(FoundationDispatchResultText(Record->Result));
    if (Record->Result == DispatchImageRefused) {
      ReportText(": ");
      ReportText(Pe32VerdictText(Record->Verdict));
    }
    ReportText("\n");
  }
  if (Dispatch->Unrecorded != 0) {
    ReportText("EMU: PEIMs left alone (dispatch records full): ");
    ReportDecimal(Dispatch->Unrecorded);
    ReportText("\n");
  }
}
