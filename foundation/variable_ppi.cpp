// EFI_PEI_READ_ONLY_VARIABLE2_PPI over the caller's table of variables, with the
// GetVariable semantics of UEFI.
#include "foundation/internal.h"

namespace {
// TRUE when the caller's NUL-terminated Name equals the table's. Stops at the first
// difference, so neither string is read past its end.
BOOLEAN SameName(const CHAR16 *Name, const CHAR16 *TableName) {
  for (UINTN Index = 0;; Index++) {
    if (Name[Index] != TableName[Index]) return FALSE;
    if (Name[Index] == 0) return TRUE;
  }
}

// Answers a pointer into the table itself, or null. The GUID is compared first, and if two entries
// share name and GUID the earlier one is found.
const FOUNDATION_VARIABLE *FindVariable(const FOUNDATION_STATE *State, const CHAR16 *Name,
                                        const EFI_GUID *Vendor) {
  for (UINT32 Index = 0; Index < State->VariableCount; Index++) {
    const FOUNDATION_VARIABLE &Variable = State->Variables[Index];
    if (FoundationGuidEquals(&Variable.VendorGuid, Vendor) && SameName(Name, Variable.Name)) {
      return &Variable;
    }
  }
  return nullptr;
}

// The status a fault on reads of Name answers instead of the lookup; success when none.
EFI_STATUS VariableFault(FOUNDATION_STATE *State, const CHAR16 *Name) {
  if (Name == nullptr) return EFI_SUCCESS;
  for (UINT32 Index = 0; Index < State->VariableFaultCount; Index++) {
    FOUNDATION_VARIABLE_FAULT &Fault = State->VariableFaults[Index];
    if (!SameName(Name, Fault.Name)) continue;
    Fault.Reads++;
    if (Fault.Call == 0 || Fault.Call == Fault.Reads) return Fault.Status;
  }
  return EFI_SUCCESS;
}

VOID RecordName(FOUNDATION_CALL_RECORD *Record, const CHAR16 *Name) {
  if (Name == nullptr) return;
  // Copies at most FOUNDATION_RECORD_NAME_CHARS - 1 characters, so a longer name is cut and the
  // last element is not touched. No terminator is written here.
  for (UINTN Index = 0; Index + 1 < FOUNDATION_RECORD_NAME_CHARS && Name[Index] != 0; Index++) {
    Record->Name[Index] = Name[Index];
  }
}

EFI_STATUS Lookup(const FOUNDATION_STATE *State, const CHAR16 *Name, const EFI_GUID *Vendor,
                  UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  if (Name == nullptr || Vendor == nullptr || DataSize == nullptr) return EFI_INVALID_PARAMETER;
  const FOUNDATION_VARIABLE *Variable = FindVariable(State, Name, Vendor);
  if (Variable == nullptr) return EFI_NOT_FOUND;
  // The usual size query: for a 4-byte variable, *DataSize 0 gives EFI_BUFFER_TOO_SMALL and sets
  // it to 4, even when Data is null. A second call with 4 gets the data.
  if (*DataSize < Variable->DataSize) {
    *DataSize = Variable->DataSize;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Tested after the size, or the query with a null Data would be refused. An empty variable may
  // be read with a null Data and size 0.
  if (Data == nullptr && *DataSize != 0) return EFI_INVALID_PARAMETER;
  FoundationCopyBytes(Data, Variable->Data, Variable->DataSize);
  *DataSize = Variable->DataSize;
  // Attributes are written on success only, not with EFI_BUFFER_TOO_SMALL.
  if (Attributes != nullptr) *Attributes = Variable->Attributes;
  return EFI_SUCCESS;
}

// Goes from the embedded VariablePpi back to the state around it: were the member at offset 0x40,
// This 0x1040 would give 0x1000. This must therefore be the state's own member; a copy of the PPI
// elsewhere would lead to unrelated memory.
FOUNDATION_STATE *StateOf(const EFI_PEI_READ_ONLY_VARIABLE2_PPI *This) {
  if (This == nullptr) return nullptr;
  auto *State = reinterpret_cast<FOUNDATION_STATE *>(
      reinterpret_cast<UINT8 *>(const_cast<EFI_PEI_READ_ONLY_VARIABLE2_PPI *>(This)) -
      offsetof(FOUNDATION_STATE, VariablePpi));
  return State->Signature == FOUNDATION_SIGNATURE ? State : nullptr;
}

EFI_STATUS EFIAPI GetVariable(const EFI_PEI_READ_ONLY_VARIABLE2_PPI *This,
                              const CHAR16 *VariableName, const EFI_GUID *VariableGuid,
                              UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  FOUNDATION_STATE *State = StateOf(This);
  if (State == nullptr) return EFI_INVALID_PARAMETER;
  FOUNDATION_CALL_RECORD *Record = FoundationRecordCall(State, FoundationGetVariable);
  RecordName(Record, VariableName);
  FoundationRecordGuid(Record, VariableGuid);
  Record->Argument = Data;
  if (DataSize != nullptr) Record->Value = *DataSize;
  EFI_STATUS Status = FoundationInjectedFault(State, FoundationGetVariable);
  if (!EFI_ERROR(Status)) Status = VariableFault(State, VariableName);
  if (!EFI_ERROR(Status)) {
    Status = Lookup(State, VariableName, VariableGuid, Attributes, DataSize, Data);
  }
  if (DataSize != nullptr) Record->DataSizeOut = *DataSize;
  Record->Status = Status;
  return Status;
}

// Enumeration is not offered: no caller of this workbench needs it.
EFI_STATUS EFIAPI NextVariableName(const EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, UINTN *, CHAR16 *,
                                   EFI_GUID *) {
  FOUNDATION_STATE *State = StateOf(This);
  if (State != nullptr) {
    FoundationRecordCall(State, FoundationNextVariableName)->Status = EFI_UNSUPPORTED;
  }
  return EFI_UNSUPPORTED;
}
}  // namespace

// Must run before FoundationAddVariablePpi, since the database refuses a descriptor without flags
// or GUID. The state must stay where it is afterwards, as the descriptor holds the address of its
// member.
VOID FoundationInitVariablePpi(FOUNDATION_STATE *State) {
  State->VariablePpi.GetVariable = GetVariable;
  State->VariablePpi.NextVariableName = NextVariableName;
  State->VariablePpiDescriptor.Flags =
      EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  State->VariablePpiDescriptor.Guid = &EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID;
  State->VariablePpiDescriptor.Ppi = &State->VariablePpi;
}

EFI_STATUS FoundationAddVariablePpi(FOUNDATION_STATE *State) {
  return FoundationAddPpis(State, &State->VariablePpiDescriptor);
}
