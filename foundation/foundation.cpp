#include "foundation/foundation.h"

#include "foundation/internal.h"
#include "platform/platform.h"

namespace {
// The IDT base is 8-aligned, and at least one (empty) gate follows it.
constexpr UINTN IDT_ALIGNMENT = 8;
constexpr UINTN IDT_MIN_SIZE = 8;
constexpr UINTN SERVICES_CELL_SIZE = sizeof(UINT32);
}  // namespace

// The copy runs upward when the destination lies lower and downward otherwise, so overlapping
// ranges keep their data. A Length of 0 touches neither pointer.
VOID FoundationCopyBytes(VOID *Destination, const VOID *Source, UINTN Length) {
  UINT8 *To = static_cast<UINT8 *>(Destination);
  const UINT8 *From = static_cast<const UINT8 *>(Source);
  if (To < From) {
    for (UINTN Index = 0; Index < Length; Index++) To[Index] = From[Index];
  } else {
    for (UINTN Index = Length; Index != 0; Index--) To[Index - 1] = From[Index - 1];
  }
}

VOID FoundationFillBytes(VOID *Buffer, UINTN Length, UINT8 Value) {
  UINT8 *To = static_cast<UINT8 *>(Buffer);
  for (UINTN Index = 0; Index < Length; Index++) To[Index] = Value;
}

BOOLEAN FoundationGuidEquals(const EFI_GUID *A, const EFI_GUID *B) {
  const UINT8 *BytesA = reinterpret_cast<const UINT8 *>(A);
  const UINT8 *BytesB = reinterpret_cast<const UINT8 *>(B);
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (BytesA[Index] != BytesB[Index]) return FALSE;
  }
  return TRUE;
}

// Steps back from the Services member to the start of the block that holds it. The signature is
// read there, so a non-null pointer must have readable memory in front of it.
FOUNDATION_STATE *FoundationFromServices(const EFI_PEI_SERVICES **PeiServices) {
  if (PeiServices == nullptr) return nullptr;
  auto *State = reinterpret_cast<FOUNDATION_STATE *>(
      reinterpret_cast<UINT8 *>(const_cast<EFI_PEI_SERVICES **>(PeiServices)) -
      offsetof(FOUNDATION_STATE, Services));
  return State->Signature == FOUNDATION_SIGNATURE ? State : nullptr;
}

FOUNDATION_STATE *FoundationFromIdt(VOID) {
  const UINTN IdtBase = ReadIdtBase();
  // A base below 4 would make the subtraction wrap around.
  if (IdtBase < SERVICES_CELL_SIZE) return nullptr;
  const EFI_PEI_SERVICES **Cell =
      *reinterpret_cast<const EFI_PEI_SERVICES ***>(IdtBase - SERVICES_CELL_SIZE);
  return FoundationFromServices(Cell);
}

FOUNDATION_CALL_RECORD *FoundationRecordCall(FOUNDATION_STATE *State,
                                             FOUNDATION_SERVICE Service) {
  State->CallCounts[Service]++;
  FOUNDATION_CALL_RECORD *Record = &State->Discarded;
  if (State->RecordCount < FOUNDATION_MAX_RECORDS) {
    Record = &State->Records[State->RecordCount++];
  } else {
    State->RecordsLost++;
  }
  FoundationFillBytes(Record, sizeof(*Record), 0);
  Record->Service = Service;
  if (State->CallObserver != nullptr) {
    State->CallObserver(State->CallObserverContext, State->RecordCount + State->RecordsLost - 1);
  }
  return Record;
}

// Call this after FoundationRecordCall, whose count it compares. A cleared entry has Call 0 and
// Status 0, which is EFI_SUCCESS.
EFI_STATUS FoundationInjectedFault(const FOUNDATION_STATE *State, FOUNDATION_SERVICE Service) {
  const FOUNDATION_FAULT &Fault = State->Faults[Service];
  if (Fault.Call != 0 && Fault.Call != State->CallCounts[Service]) return EFI_SUCCESS;
  return Fault.Status;
}

VOID FoundationRecordGuid(FOUNDATION_CALL_RECORD *Record, const EFI_GUID *Guid) {
  if (Guid == nullptr || Record->GuidCount >= FOUNDATION_RECORD_GUIDS) return;
  FoundationCopyBytes(&Record->Guids[Record->GuidCount++], Guid, sizeof(EFI_GUID));
}

UINTN FoundationStart(FOUNDATION_STATE *State, const FOUNDATION_CONFIG *Config, VOID *IdtArea,
                      UINT32 IdtAreaSize) {
  FoundationFillBytes(State, sizeof(*State), 0);
  const UINTN AreaStart = reinterpret_cast<UINTN>(IdtArea);
  // Leaves room for the cell, then rounds up: an area at 0x1001 gives base 0x1008 with the cell at
  // 0x1004.
  const UINTN IdtBase =
      (AreaStart + SERVICES_CELL_SIZE + IDT_ALIGNMENT - 1) & ~(IDT_ALIGNMENT - 1);
  // The size is compared with IDT_MIN_SIZE first so that the subtraction after it cannot wrap.
  if (IdtArea == nullptr || IdtAreaSize < IDT_MIN_SIZE ||
      IdtBase - AreaStart > IdtAreaSize - IDT_MIN_SIZE) {
    return 0;
  }
  if (!FoundationStartHobList(State, Config->HobArea, Config->HobAreaSize, Config->BootMode)) {
    return 0;
  }
  // Set only once the HOB list stands; after a failed start the signature stays 0 and
  // FoundationFromServices rejects the block.
  State->Signature = FOUNDATION_SIGNATURE;
  State->Services = &FOUNDATION_SERVICES_TABLE;
  FoundationInitVariablePpi(State);
  if (Config->InstallVariablePpi) FoundationAddVariablePpi(State);
  if (Config->InstallPcdPpi) FoundationAddPcdPpi(State);

  // No interrupt handlers during PEI: the gates stay empty.
  FoundationFillBytes(reinterpret_cast<VOID *>(IdtBase), AreaStart + IdtAreaSize - IdtBase, 0);
  *reinterpret_cast<const EFI_PEI_SERVICES ***>(IdtBase - SERVICES_CELL_SIZE) =
      FoundationPeiServices(State);
  return IdtBase;
}

const EFI_PEI_SERVICES **FoundationPeiServices(FOUNDATION_STATE *State) {
  return &State->Services;
}

VOID FoundationSetVariables(FOUNDATION_STATE *State, const FOUNDATION_VARIABLE *Variables,
                            UINT32 Count) {
  State->Variables = Variables;
  State->VariableCount = Variables == nullptr ? 0 : Count;
}

VOID FoundationSetVariableFaults(FOUNDATION_STATE *State, FOUNDATION_VARIABLE_FAULT *Faults,
                                 UINT32 Count) {
  State->VariableFaults = Faults;
  State->VariableFaultCount = Faults == nullptr ? 0 : Count;
}

VOID FoundationSetPcds(FOUNDATION_STATE *State, const FOUNDATION_PCD32 *Pcds, UINT32 Count) {
  State->Pcds = Pcds;
  State->PcdCount = Pcds == nullptr ? 0 : Count;
}

EFI_STATUS FoundationSetVolumes(FOUNDATION_STATE *State, const FOUNDATION_VOLUME *Volumes,
                                UINT32 Count) {
  // Checked before the copy, which would otherwise run past the Volumes array. A rejected list
  // leaves the earlier one in place.
  if (Count > FOUNDATION_MAX_VOLUMES || (Volumes == nullptr && Count != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  FoundationCopyBytes(State->Volumes, Volumes, Count * sizeof(FOUNDATION_VOLUME));
  State->VolumeCount = Count;
  return EFI_SUCCESS;
}

VOID FoundationSetFault(FOUNDATION_STATE *State, FOUNDATION_SERVICE Service, EFI_STATUS Status,
                        UINT32 NthCall) {
  if (Service >= FoundationServiceCount) return;
  State->Faults[Service].Status = Status;
  // With 5 calls counted, NthCall 1 stores 6, which the next call reaches and later ones pass.
  State->Faults[Service].Call = NthCall == 0 ? 0 : State->CallCounts[Service] + NthCall;
}

// CallCounts stay as they are, so a fault waiting for a later call still hits it. Old records are
// cleared as their slots are reused.
VOID FoundationClearRecords(FOUNDATION_STATE *State) {
  State->RecordCount = 0;
  State->RecordsLost = 0;
}
