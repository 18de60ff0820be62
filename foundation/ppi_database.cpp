// The PPI database: a bounded array of installed descriptors, searched in the order
// they were installed.
#include "foundation/internal.h"

namespace {
// Walks a descriptor list to its terminating descriptor, reading at most Room
// descriptors: a list that does not end within the room left cannot be installed, and
// nothing past that bound is read. Answers the number of descriptors, or 0 with
// *Status set when the list is refused.
UINT32 MeasureList(const EFI_PEI_PPI_DESCRIPTOR *List, UINT32 Room, EFI_STATUS *Status) {
  if (List == nullptr) {
    *Status = EFI_INVALID_PARAMETER;
    return 0;
  }
  for (UINT32 Index = 0; Index < Room; Index++) {
    const EFI_PEI_PPI_DESCRIPTOR &Descriptor = List[Index];
    // Notification descriptors have no place here: this database holds PPIs only.
    if (Descriptor.Guid == nullptr || (Descriptor.Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0) {
      *Status = EFI_INVALID_PARAMETER;
      return 0;
    }
    if ((Descriptor.Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) != 0) {
      *Status = EFI_SUCCESS;
      return Index + 1;
    }
  }
  *Status = EFI_OUT_OF_RESOURCES;
  return 0;
}

// Installs a whole list or nothing.
EFI_STATUS AddList(FOUNDATION_STATE *State, const EFI_PEI_PPI_DESCRIPTOR *List,
                   FOUNDATION_CALL_RECORD *Record) {
  EFI_STATUS Status = EFI_SUCCESS;
  const UINT32 Count = MeasureList(List, FOUNDATION_MAX_PPIS - State->PpiCount, &Status);
  if (Record != nullptr) {
    Record->DescriptorCount = Count;
    for (UINT32 Index = 0; Index < Count; Index++) FoundationRecordGuid(Record, List[Index].Guid);
  }
  if (EFI_ERROR(Status)) return Status;
  for (UINT32 Index = 0; Index < Count; Index++) {
    FOUNDATION_PPI_ENTRY &Entry = State->Ppis[State->PpiCount++];
    Entry.Descriptor = &List[Index];
    FoundationCopyBytes(&Entry.Guid, List[Index].Guid, sizeof(EFI_GUID));
  }
  return EFI_SUCCESS;
}
}  // namespace

EFI_STATUS FoundationAddPpis(FOUNDATION_STATE *State, const EFI_PEI_PPI_DESCRIPTOR *PpiList) {
  return AddList(State, PpiList, nullptr);
}

UINT32 FoundationRemovePpis(FOUNDATION_STATE *State, const EFI_GUID *Guid) {
  UINT32 Kept = 0;
  for (UINT32 Index = 0; Index < State->PpiCount; Index++) {
    if (FoundationGuidEquals(&State->Ppis[Index].Guid, Guid)) continue;
    State->Ppis[Kept++] = State->Ppis[Index];
  }
  const UINT32 Removed = State->PpiCount - Kept;
  State->PpiCount = Kept;
  return Removed;
}

EFI_STATUS EFIAPI FoundationServiceInstallPpi(const EFI_PEI_SERVICES **PeiServices,
                                              const EFI_PEI_PPI_DESCRIPTOR *PpiList) {
  FOUNDATION_STATE *State = FoundationFromServices(PeiServices);
  if (State == nullptr) return EFI_INVALID_PARAMETER;
  FOUNDATION_CALL_RECORD *Record = FoundationRecordCall(State, FoundationInstallPpi);
  Record->Argument = PpiList;
  EFI_STATUS Status = FoundationInjectedFault(State, FoundationInstallPpi);
  if (!EFI_ERROR(Status)) {
    Status = AddList(State, PpiList, Record);
  } else {
    // A failing call still shows what it was asked to install.
    EFI_STATUS Ignored;
    const UINT32 Count = MeasureList(PpiList, FOUNDATION_MAX_PPIS, &Ignored);
    Record->DescriptorCount = Count;
    for (UINT32 Index = 0; Index < Count; Index++) FoundationRecordGuid(Record, PpiList[Index].Guid);
  }
  Record->Status = Status;
  return Status;
}

EFI_STATUS EFIAPI FoundationServiceLocatePpi(const EFI_PEI_SERVICES **PeiServices,
                                             const EFI_GUID *Guid, UINTN Instance,
                                             EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor,
                                             VOID **Ppi) {
  FOUNDATION_STATE *State = FoundationFromServices(PeiServices);
  if (State == nullptr) return EFI_INVALID_PARAMETER;
  FOUNDATION_CALL_RECORD *Record = FoundationRecordCall(State, FoundationLocatePpi);
  FoundationRecordGuid(Record, Guid);
  Record->Instance = Instance;
  EFI_STATUS Status = FoundationInjectedFault(State, FoundationLocatePpi);
  // An injected fault, EFI_NOT_FOUND included, is the answer: the database is not searched.
  if (!EFI_ERROR(Status)) {
    Status = (Guid == nullptr || Ppi == nullptr) ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
    for (UINT32 Index = 0; Status == EFI_NOT_FOUND && Index < State->PpiCount; Index++) {
      const FOUNDATION_PPI_ENTRY &Entry = State->Ppis[Index];
      if (!FoundationGuidEquals(&Entry.Guid, Guid)) continue;
      if (Instance-- != 0) continue;
      *Ppi = Entry.Descriptor->Ppi;
      if (PpiDescriptor != nullptr) {
        *PpiDescriptor = const_cast<EFI_PEI_PPI_DESCRIPTOR *>(Entry.Descriptor);
      }
      Record->Result = *Ppi;
      Status = EFI_SUCCESS;
    }
  }
  Record->Status = Status;
  return Status;
}
