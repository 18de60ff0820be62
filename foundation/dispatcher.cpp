#include "foundation/dispatcher.h"

#include "foundation/internal.h"
#include "pei/fv_types.h"

namespace {
constexpr UINT32 SECTION_ALIGNMENT = 4;
constexpr UINT32 EXTENDED_SECTION_SIZE = 0xFFFFFF;  // the size follows in 4 more bytes
constexpr UINT32 EXTENDED_SECTION_HEADER = sizeof(EFI_COMMON_SECTION_HEADER) + sizeof(UINT32);
constexpr UINTN LOAD_ALIGNMENT = 0x1000;  // a page: covers every section alignment in use
constexpr UINT32 FFS_TYPE_OFFSET = offsetof(EFI_FFS_FILE_HEADER, Type);

const CHAR8 *const RESULT_TEXTS[] = {
    "ran",
    "dependency not met",
    "unknown dependency opcode",
    "malformed dependency expression",
    "sections run past the file",
    "no PE32 or TE section",
    "image refused",
    "no room in RAM to load the image",
};
static_assert(sizeof(RESULT_TEXTS) / sizeof(RESULT_TEXTS[0]) == DispatchNoRoomToLoad + 1);

// Little-endian, put together from bytes, so At needs no alignment: 01 02 03 reads as 0x030201.
UINT32 Read24(const UINT8 *At) { return At[0] | (At[1] << 8) | (static_cast<UINT32>(At[2]) << 16); }
UINT32 Read32(const UINT8 *At) { return Read24(At) | (static_cast<UINT32>(At[3]) << 24); }

struct PEIM_SECTIONS {
  const UINT8 *Depex;  // NULL: none, the PEIM depends on nothing
  UINT32 DepexSize;
  const UINT8 *Image;
  UINT32 ImageSize;
  BOOLEAN Te;
};

// The first dependency expression and the first image (PE32 or TE) among the file's
// sections.
BOOLEAN FindSections(const UINT8 *File, UINT32 HeaderSize, UINT32 Size, PEIM_SECTIONS *Found) {
  *Found = {nullptr, 0, nullptr, 0, FALSE};
  for (UINT32 At = HeaderSize; At < Size;
       At = (At + SECTION_ALIGNMENT - 1) & ~(SECTION_ALIGNMENT - 1)) {
    if (Size - At < sizeof(EFI_COMMON_SECTION_HEADER)) return FALSE;
    UINT32 SectionSize = Read24(File + At);
    UINT32 Header = sizeof(EFI_COMMON_SECTION_HEADER);
    if (SectionSize == EXTENDED_SECTION_SIZE) {
      if (Size - At < EXTENDED_SECTION_HEADER) return FALSE;
      SectionSize = Read32(File + At + sizeof(EFI_COMMON_SECTION_HEADER));
      Header = EXTENDED_SECTION_HEADER;
    }
    if (SectionSize < Header || SectionSize > Size - At) return FALSE;
    const UINT8 Type = File[At + offsetof(EFI_COMMON_SECTION_HEADER, Type)];
    if (Type == EFI_SECTION_PEI_DEPEX && Found->Depex == nullptr) {
      Found->Depex = File + At + Header;
      Found->DepexSize = SectionSize - Header;
    } else if ((Type == EFI_SECTION_PE32 || Type == EFI_SECTION_TE) && Found->Image == nullptr) {
      Found->Image = File + At + Header;
      Found->ImageSize = SectionSize - Header;
      Found->Te = Type == EFI_SECTION_TE;
    }
    At += SectionSize;
  }
  return TRUE;
}

// Files are told apart by their address in the volume, not by their name GUID.
BOOLEAN Decided(const FOUNDATION_DISPATCH *Dispatch, const UINT8 *File) {
  for (UINT32 Index = 0; Index < Dispatch->RecordCount; Index++) {
    if (Dispatch->Records[Index].File == File) return TRUE;
  }
  return FALSE;
}

FOUNDATION_DISPATCH_RECORD *NewRecord(FOUNDATION_DISPATCH *Dispatch, const UINT8 *File,
                                      FOUNDATION_DISPATCH_RESULT Result) {
  // There is no bound check here: callers compare RecordCount with FOUNDATION_MAX_DISPATCH first
  // and add at most one record per file.
  FOUNDATION_DISPATCH_RECORD *Record = &Dispatch->Records[Dispatch->RecordCount++];
  FoundationFillBytes(Record, sizeof(*Record), 0);
  FoundationCopyBytes(&Record->Name, File + offsetof(EFI_FFS_FILE_HEADER, Name), sizeof(EFI_GUID));
  Record->File = const_cast<UINT8 *>(File);
  Record->Result = Result;
  return Record;
}

// Where the checked image runs: in place when it lies where its base puts it, else a
// copy in the load area relocated there. FALSE (Record says why) when it can run nowhere.
BOOLEAN PlaceImage(FOUNDATION_DISPATCH *Dispatch, const PEIM_SECTIONS &Sections,
                   const PE32_IMAGE_INFO &Info, FOUNDATION_DISPATCH_RECORD *Record) {
  const auto InPlace = static_cast<UINT32>(reinterpret_cast<UINTN>(Sections.Image));
  if (Info.ImageBase + Info.HeaderSkew == InPlace) {
    Record->ImageAddress = InPlace;
    return TRUE;
  }
  if (Info.RelocationSize == 0) {
    Record->Result = DispatchImageRefused;
    Record->Verdict = Pe32RelocationsStripped;
    return FALSE;
  }
  const UINTN Free = reinterpret_cast<UINTN>(Dispatch->LoadArea) + Dispatch->LoadAreaUsed;
  const UINTN Start = (Free + LOAD_ALIGNMENT - 1) & ~(LOAD_ALIGNMENT - 1);
  const UINTN End = reinterpret_cast<UINTN>(Dispatch->LoadArea) + Dispatch->LoadAreaSize;
  if (Dispatch->LoadArea == nullptr || Start < Free || Start > End || End - Start < Info.SizeOfImage) {
    Record->Result = DispatchNoRoomToLoad;
    return FALSE;
  }
  UINT8 *Copy = reinterpret_cast<UINT8 *>(Start);
  FoundationCopyBytes(Copy, Sections.Image, Info.SizeOfImage);
  ImageRebase(Copy, &Info, static_cast<UINT32>(Start));  // relocations present and checked
  Dispatch->LoadAreaUsed = static_cast<UINT32>(Start + Info.SizeOfImage -
                                               reinterpret_cast<UINTN>(Dispatch->LoadArea));
  Record->ImageAddress = static_cast<UINT32>(Start);
  Record->Loaded = TRUE;
  return TRUE;
}

// Checks, places and runs the image of a PEIM whose expression is TRUE.
VOID RunPeim(FOUNDATION_STATE *State, FOUNDATION_DISPATCH *Dispatch, const UINT8 *File,
             const PEIM_SECTIONS &Sections) {
  if (Sections.Image == nullptr) {
    NewRecord(Dispatch, File, DispatchNoImageSection);
    return;
  }
  FOUNDATION_DISPATCH_RECORD *Record = NewRecord(Dispatch, File, DispatchImageRefused);
  PE32_IMAGE_INFO Info;
  Record->Verdict = Sections.Te ? TeCheck(Sections.Image, Sections.ImageSize, &Info)
                                : Pe32Check(Sections.Image, Sections.ImageSize, &Info);
  if (Record->Verdict != Pe32Accepted || !PlaceImage(Dispatch, Sections, Info, Record)) return;
  Record->Result = DispatchRan;
  Record->EntryPoint = Record->ImageAddress + Info.EntryPoint;
  const auto Entry = reinterpret_cast<EFI_PEIM_ENTRY_POINT2>(static_cast<UINTN>(Record->EntryPoint));
  const EFI_PEI_SERVICES **PeiServices = FoundationPeiServices(State);
  Record->Status = Dispatch->Call != nullptr
                       ? Dispatch->Call(Dispatch->Context, Entry, Record->File, PeiServices)
                       : Entry(Record->File, PeiServices);
}

// One walk over the volume; TRUE when a PEIM ran (its PPIs may satisfy another).
BOOLEAN DispatchPass(FOUNDATION_STATE *State, UINT32 VolumeIndex, FOUNDATION_DISPATCH *Dispatch) {
  BOOLEAN Ran = FALSE;
  UINT32 Cursor = 0;
  UINT32 Size = 0;
  UINT32 HeaderSize = 0;
  while (const UINT8 *File = FoundationNextFile(State, VolumeIndex, &Cursor, &Size, &HeaderSize)) {
    if (File[FFS_TYPE_OFFSET] != EFI_FV_FILETYPE_PEIM || Decided(Dispatch, File)) continue;
    // The files not reached are counted as Unrecorded by the last walk in
    // FoundationDispatchVolume.
    if (Dispatch->RecordCount == FOUNDATION_MAX_DISPATCH) return Ran;
    PEIM_SECTIONS Sections;
    if (!FindSections(File, HeaderSize, Size, &Sections)) {
      NewRecord(Dispatch, File, DispatchSectionsMalformed);
      continue;
    }
    const DEPEX_VALUE Value = Sections.Depex == nullptr
                                  ? DepexTrue
                                  : FoundationEvaluateDepex(State, Sections.Depex, Sections.DepexSize);
    if (Value == DepexFalse) continue;  // may become TRUE once another PEIM ran
    // Unlike FALSE, these two cannot change with more PPIs, so the record settles the file for
    // good.
    if (Value == DepexUnknownOpcode) NewRecord(Dispatch, File, DispatchDepexUnknownOpcode);
    if (Value == DepexMalformed) NewRecord(Dispatch, File, DispatchDepexMalformed);
    if (Value != DepexTrue) continue;
    RunPeim(State, Dispatch, File, Sections);
    // RunPeim adds one record on each of its paths, so the last one belongs to this file. A
    // refused image installed no PPI and gives no reason for another walk.
    Ran = Ran || Dispatch->Records[Dispatch->RecordCount - 1].Result == DispatchRan;
  }
  return Ran;
}
}  // namespace

VOID FoundationDispatchVolume(FOUNDATION_STATE *State, UINT32 VolumeIndex,
                              FOUNDATION_DISPATCH *Dispatch) {
  // The caller sets LoadArea, LoadAreaSize, Call and Context beforehand; only the results are
  // reset here. If A comes first but needs a PPI of B, the first pass skips A and runs B, the
  // second runs A, and the third runs nothing and ends the loop.
  Dispatch->RecordCount = 0;
  Dispatch->LoadAreaUsed = 0;
  Dispatch->Unrecorded = 0;
  // Each pass that runs a PEIM adds a record, so the passes are bounded.
  while (DispatchPass(State, VolumeIndex, Dispatch)) {
  }
  // What is left waited for a PPI that never came.
  UINT32 Cursor = 0;
  UINT32 Size = 0;
  UINT32 HeaderSize = 0;
  while (const UINT8 *File = FoundationNextFile(State, VolumeIndex, &Cursor, &Size, &HeaderSize)) {
    if (File[FFS_TYPE_OFFSET] != EFI_FV_FILETYPE_PEIM || Decided(Dispatch, File)) continue;
    if (Dispatch->RecordCount == FOUNDATION_MAX_DISPATCH) {
      Dispatch->Unrecorded++;
    } else {
      NewRecord(Dispatch, File, DispatchDependencyNotMet);
    }
  }
}

const CHAR8 *FoundationDispatchResultText(FOUNDATION_DISPATCH_RESULT Result) {
  // The bound keeps a value outside the enum from indexing past the table.
  return Result <= DispatchNoRoomToLoad ? RESULT_TEXTS[Result] : "unknown result";
}
