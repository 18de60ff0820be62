// EFI_PEI_PCD_PPI serving the caller's 32-bit tokens. Its members receive no services
// pointer, so they find the Foundation through the IDT. Only Get32 is offered; the
// other getters answer 0 and the setters and callbacks EFI_UNSUPPORTED.
#include "foundation/internal.h"

namespace {
// The scan runs in table order and stops at the first match, so with duplicate tokens the earlier
// entry wins. A null token space and an unknown token both give 0, which a caller cannot tell from
// a stored 0.
UINT32 Lookup32(const FOUNDATION_STATE *State, const EFI_GUID *TokenSpace, UINTN Token) {
  if (TokenSpace == nullptr) return 0;
  for (UINT32 Index = 0; Index < State->PcdCount; Index++) {
    const FOUNDATION_PCD32 &Pcd = State->Pcds[Index];
    // Number and token space must both match, because the same number may be used in two spaces.
    if (Pcd.TokenNumber == Token && FoundationGuidEquals(&Pcd.TokenSpace, TokenSpace)) {
      return Pcd.Value;
    }
  }
  return 0;  // an unknown token reads as 0
}

UINT32 EFIAPI Get32(const EFI_GUID *Guid, UINTN TokenNumber) {
  FOUNDATION_STATE *State = FoundationFromIdt();
  if (State == nullptr) return 0;
  FOUNDATION_CALL_RECORD *Record = FoundationRecordCall(State, FoundationPcdGet32);
  FoundationRecordGuid(Record, Guid);
  Record->Instance = TokenNumber;
  // Get32 has no status to return: a read that fails answers 0, as an unknown token does.
  Record->Status = FoundationInjectedFault(State, FoundationPcdGet32);
  Record->Value = EFI_ERROR(Record->Status) ? 0 : Lookup32(State, Guid, TokenNumber);
  return Record->Value;
}

VOID EFIAPI SetSku(UINTN) {}
// These getters do not consult the table or record the call: a token that Get32 knows still reads
// as 0 here.
UINT8 EFIAPI Get8(const EFI_GUID *, UINTN) { return 0; }
UINT16 EFIAPI Get16(const EFI_GUID *, UINTN) { return 0; }
uint64_t EFIAPI Get64(const EFI_GUID *, UINTN) { return 0; }
VOID *EFIAPI GetPtr(const EFI_GUID *, UINTN) { return nullptr; }
BOOLEAN EFIAPI GetBool(const EFI_GUID *, UINTN) { return FALSE; }
UINTN EFIAPI GetSize(const EFI_GUID *, UINTN) { return 0; }
EFI_STATUS EFIAPI Set8(const EFI_GUID *, UINTN, UINT8) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI Set16(const EFI_GUID *, UINTN, UINT16) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI Set32(const EFI_GUID *, UINTN, UINT32) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI Set64(const EFI_GUID *, UINTN, uint64_t) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetPtr(const EFI_GUID *, UINTN, UINTN *, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetBool(const EFI_GUID *, UINTN, BOOLEAN) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI CallbackOnSet(const EFI_GUID *, UINTN, EFI_PEI_PCD_PPI_CALLBACK) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI CancelCallback(const EFI_GUID *, UINTN, EFI_PEI_PCD_PPI_CALLBACK) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetNextToken(const EFI_GUID *, UINTN *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetNextTokenSpace(const EFI_GUID **) { return EFI_UNSUPPORTED; }

// A list of one: the terminate flag on this descriptor makes MeasureList stop after it and answer
// 1.
constexpr EFI_PEI_PPI_DESCRIPTOR PCD_PPI_DESCRIPTOR = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &EFI_PEI_PCD_PPI_GUID,
    const_cast<EFI_PEI_PCD_PPI *>(&FOUNDATION_PCD_PPI)};
}  // namespace

// The initializer is positional, so the order must follow the members of EFI_PEI_PCD_PPI.
// CallbackOnSet and CancelCallback share a signature; swapping them would still compile.
const EFI_PEI_PCD_PPI FOUNDATION_PCD_PPI = {
    SetSku,  Get8,    Get16,   Get32,     Get64,         GetPtr,         GetBool,
    GetSize, Set8,    Set16,   Set32,     Set64,         SetPtr,         SetBool,
    CallbackOnSet,    CancelCallback,     GetNextToken,  GetNextTokenSpace};

// The database keeps a pointer to the descriptor, which stays valid because the descriptor has
// static storage. A full database gives EFI_OUT_OF_RESOURCES, and a second call adds a second
// entry.
EFI_STATUS FoundationAddPcdPpi(FOUNDATION_STATE *State) {
  return FoundationAddPpis(State, &PCD_PPI_DESCRIPTOR);
}
