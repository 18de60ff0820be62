// The module started the way a PEI Foundation starts it: the Foundation's dispatcher
// finds its PEIM file in the boot volume, evaluates the dependency expression, checks
// the PE32 image and calls the entry point where the image lies (or from a relocated
// copy in RAM). Each PEIM's fate is reported.
#include "firmware/emu/module_run.h"
#include "firmware/emu/report.h"
#include "pei/fv_types.h"

static BOOLEAN SameGuid(const EFI_GUID *A, const EFI_GUID *B) {
  const UINT8 *X = reinterpret_cast<const UINT8 *>(A);
  const UINT8 *Y = reinterpret_cast<const UINT8 *>(B);
  for (UINT32 Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (X[Index] != Y[Index]) return FALSE;
  }
  return TRUE;
}

constexpr UINT32 EMU_BOOT_VOLUME_INDEX = 0;
constexpr EFI_FV_FILETYPE ANY_FILE_TYPE = 0x00;  // EFI_FV_FILETYPE_ALL
constexpr UINT32 FFS_SIZE_IN_EXTENDED_HEADER = 0xFFFFFF;

static UINT32 FileSize(const EFI_FFS_FILE_HEADER *File) {
  const UINT32 Size = File->Size[0] | (File->Size[1] << 8) | (static_cast<UINT32>(File->Size[2]) << 16);
  if (Size != FFS_SIZE_IN_EXTENDED_HEADER) return Size;
  return reinterpret_cast<const EFI_FFS_FILE_HEADER2 *>(File)->ExtendedSize;
}

// The module's file was never decided on: the Foundation's walk of the boot volume did
// not reach it. Where the walk ended, and after how many files, says why.
static VOID ReportModuleNotFound(const EFI_PEI_SERVICES **PeiServices) {
  ReportText("EMU: not dispatched ");
  ReportGuid(&EMU_MODULE_FILE_GUID);
  EFI_PEI_FV_HANDLE Volume;
  if (EFI_ERROR((*PeiServices)->FfsFindNextVolume(PeiServices, EMU_BOOT_VOLUME_INDEX, &Volume))) {
    ReportText(": not found: no boot volume\n");
    return;
  }
  EFI_PEI_FILE_HANDLE File = nullptr;
  // Without a file found, the walk ended where the first file's header would be.
  UINTN End = reinterpret_cast<UINTN>(Volume) + static_cast<const EFI_FIRMWARE_VOLUME_HEADER *>(Volume)->HeaderLength;
  UINT32 Count = 0;
  while (!EFI_ERROR((*PeiServices)->FfsFindNextFile(PeiServices, ANY_FILE_TYPE, Volume, &File))) {
    Count++;
    End = reinterpret_cast<UINTN>(File) + FileSize(static_cast<const EFI_FFS_FILE_HEADER *>(File));
  }
  ReportText(": not found: the boot volume's file walk ended at ");
  ReportHex(static_cast<UINT32>(End));
  ReportText(" after ");
  ReportDecimal(Count);
  ReportText(" files\n");
}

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
  // The dispatcher hands the Foundation's own services to each PEIM.
  FOUNDATION_DISPATCH *Dispatch = &Ram->Dispatch;
  Dispatch->LoadArea = Ram->LoadArea;
  Dispatch->LoadAreaSize = sizeof(Ram->LoadArea);
  Dispatch->Call = CallEntry;
  Dispatch->Context = Ram;
  FoundationDispatchVolume(&Ram->Foundation, EMU_BOOT_VOLUME_INDEX, Dispatch);
  BOOLEAN ModuleDecided = FALSE;
  for (UINT32 Index = 0; Index < Dispatch->RecordCount; Index++) {
    const FOUNDATION_DISPATCH_RECORD *Record = &Dispatch->Records[Index];
    if (SameGuid(&Record->Name, &EMU_MODULE_FILE_GUID)) ModuleDecided = TRUE;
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
  if (!ModuleDecided && Dispatch->Unrecorded == 0) ReportModuleNotFound(PeiServices);
  if (Dispatch->Unrecorded != 0) {
    ReportText("EMU: PEIMs left alone (dispatch records full): ");
    ReportDecimal(Dispatch->Unrecorded);
    ReportText("\n");
  }
}
