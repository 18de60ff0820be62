// The HOB list, built in an area the caller gives: the PHIT HOB first, HOBs appended
// after it, and the end-of-list HOB always last. Nothing is written outside the area.
#include "foundation/internal.h"

namespace {
constexpr UINTN HOB_ALIGNMENT = 8;
constexpr UINT32 END_HOB_SIZE = sizeof(EFI_HOB_GENERIC_HEADER);

VOID WriteHeader(VOID *Hob, UINT16 Type, UINT16 Length) {
  auto *Header = static_cast<EFI_HOB_GENERIC_HEADER *>(Hob);
  Header->HobType = Type;
  Header->HobLength = Length;
  Header->Reserved = 0;
}

UINT8 *EndOfList(const FOUNDATION_STATE *State) {
  return reinterpret_cast<UINT8 *>(static_cast<UINTN>(State->HobList->EfiEndOfHobList));
}

// Needs State->HobList set, because the new end and the start of free memory are both stored in
// the PHIT HOB.
VOID MoveEndOfList(FOUNDATION_STATE *State, UINT8 *End) {
  WriteHeader(End, EFI_HOB_TYPE_END_OF_HOB_LIST, END_HOB_SIZE);
  State->HobList->EfiEndOfHobList = reinterpret_cast<UINTN>(End);
  State->HobList->EfiFreeMemoryBottom = reinterpret_cast<UINTN>(End + END_HOB_SIZE);
}
}  // namespace

BOOLEAN FoundationStartHobList(FOUNDATION_STATE *State, VOID *Area, UINT32 Size,
                               EFI_BOOT_MODE BootMode) {
  const UINTN Start = reinterpret_cast<UINTN>(Area);
  const UINTN First = (Start + HOB_ALIGNMENT - 1) & ~(HOB_ALIGNMENT - 1);
  const UINTN Needed = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + END_HOB_SIZE;
  // Bytes lost to aligning the start are taken off Size before the rest is compared; testing them
  // against Size first keeps that subtraction from wrapping.
  if (Area == nullptr || First - Start > Size || Size - (First - Start) < Needed) {
    return FALSE;
  }
  // Rounded down, so an area at 0x1003 of 0x50 bytes is used from 0x1008 to 0x1050.
  const UINTN End = (Start + Size) & ~(HOB_ALIGNMENT - 1);

  auto *Phit = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(First);
  WriteHeader(Phit, EFI_HOB_TYPE_HANDOFF, sizeof(EFI_HOB_HANDOFF_INFO_TABLE));
  Phit->Version = EFI_HOB_HANDOFF_TABLE_VERSION;
  Phit->BootMode = BootMode;
  Phit->EfiMemoryTop = End;
  Phit->EfiMemoryBottom = First;
  Phit->EfiFreeMemoryTop = End;
  // Must come before MoveEndOfList, which reaches the PHIT HOB through State.
  State->HobList = Phit;
  State->HobAreaEnd = reinterpret_cast<UINT8 *>(End);
  MoveEndOfList(State, reinterpret_cast<UINT8 *>(Phit + 1));
  return TRUE;
}

// The new HOB takes the place of the end-of-list HOB, which is written again behind it. Only the
// header is filled in; the bytes after it keep what the area held.
VOID *FoundationAppendHob(FOUNDATION_STATE *State, UINT16 Type, UINT16 Length) {
  // A Length of 13 becomes 16, which keeps the next HOB 8-aligned. The sum is wider than 16 bits,
  // so 0xFFF9 rounds to 0x10000 and is refused instead of being stored as 0.
  const UINT32 Rounded = (static_cast<UINT32>(Length) + HOB_ALIGNMENT - 1) & ~(HOB_ALIGNMENT - 1);
  // A HOB holds at least its header, and its rounded length must fit HobLength.
  if (Length < sizeof(EFI_HOB_GENERIC_HEADER) || Rounded > HOB_MAX_LENGTH) return nullptr;
  UINT8 *Hob = EndOfList(State);
  const UINTN Room = static_cast<UINTN>(State->HobAreaEnd - Hob);
  // Room counts from the current end-of-list HOB, so the space it occupies is available, but a new
  // one must still fit after the HOB.
  if (Room < Rounded + END_HOB_SIZE) return nullptr;
  WriteHeader(Hob, Type, static_cast<UINT16>(Rounded));
  MoveEndOfList(State, Hob + Rounded);
  return Hob;
}

EFI_STATUS EFIAPI FoundationServiceGetHobList(const EFI_PEI_SERVICES **PeiServices,
                                              VOID **HobList) {
  FOUNDATION_STATE *State = FoundationFromServices(PeiServices);
  if (State == nullptr) return EFI_INVALID_PARAMETER;
  FOUNDATION_CALL_RECORD *Record = FoundationRecordCall(State, FoundationGetHobList);
  EFI_STATUS Status = FoundationInjectedFault(State, FoundationGetHobList);
  // An injected error takes precedence over the argument check, and in either case *HobList is
  // left unwritten.
  if (!EFI_ERROR(Status) && HobList == nullptr) Status = EFI_INVALID_PARAMETER;
  if (!EFI_ERROR(Status)) {
    *HobList = State->HobList;
    Record->Result = State->HobList;
  }
  Record->Status = Status;
  return Status;
}

EFI_STATUS EFIAPI FoundationServiceCreateHob(const EFI_PEI_SERVICES **PeiServices, UINT16 Type,
                                             UINT16 Length, VOID **Hob) {
  FOUNDATION_STATE *State = FoundationFromServices(PeiServices);
  if (State == nullptr) return EFI_INVALID_PARAMETER;
  FOUNDATION_CALL_RECORD *Record = FoundationRecordCall(State, FoundationCreateHob);
  Record->Type = Type;
  // Records the length asked for, not the rounded one that ends up in the HOB, and does so before
  // any fault or check can fail the call.
  Record->Value = Length;
  EFI_STATUS Status = FoundationInjectedFault(State, FoundationCreateHob);
  if (!EFI_ERROR(Status)) {
    // A length must cover the header and, rounded up, still fit HobLength; a HOB typed
    // as the end of the list would cut the list short.
    if (Hob == nullptr || Length < sizeof(EFI_HOB_GENERIC_HEADER) || Length > HOB_MAX_LENGTH ||
        Type == EFI_HOB_TYPE_END_OF_HOB_LIST) {
      Status = EFI_INVALID_PARAMETER;
    } else {
      VOID *New = FoundationAppendHob(State, Type, Length);
      // Bad arguments were sorted out above, so that a failed append can be reported as lack of
      // space. The caller's *Hob keeps its old value then, while the record's Result is null.
      Status = New == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
      if (New != nullptr) *Hob = New;
      Record->Result = New;
    }
  }
  Record->Status = Status;
  return Status;
}
