// The PEI Services table. The services this Foundation does not offer record the call
// and answer EFI_UNSUPPORTED (or, returning nothing, do nothing); CopyMem and SetMem,
// which cannot report a failure, do their work.
#include "foundation/internal.h"

namespace {
// The answer does not depend on State: without a Foundation the call goes unrecorded but is still
// refused. The Service value is what tells the calls apart in the records.
EFI_STATUS Unsupported(FOUNDATION_STATE *State, FOUNDATION_SERVICE Service) {
  if (State != nullptr) FoundationRecordCall(State, Service)->Status = EFI_UNSUPPORTED;
  return EFI_UNSUPPORTED;
}

// For services that receive the services pointer. Those without one pass FoundationFromIdt() to
// the overload above.
EFI_STATUS Unsupported(const EFI_PEI_SERVICES **PeiServices, FOUNDATION_SERVICE Service) {
  return Unsupported(FoundationFromServices(PeiServices), Service);
}

// Neither descriptor is looked at, so the database keeps what it had.
EFI_STATUS EFIAPI ReInstallPpi(const EFI_PEI_SERVICES **PeiServices,
                               const EFI_PEI_PPI_DESCRIPTOR *, const EFI_PEI_PPI_DESCRIPTOR *) {
  return Unsupported(PeiServices, FoundationReInstallPpi);
}
// The notify list is not stored, so installing a PPI later will not call anything back.
EFI_STATUS EFIAPI NotifyPpi(const EFI_PEI_SERVICES **PeiServices,
                            const EFI_PEI_NOTIFY_DESCRIPTOR *) {
  return Unsupported(PeiServices, FoundationNotifyPpi);
}
// The caller's boot mode variable is not written; it must check the status before reading it.
EFI_STATUS EFIAPI GetBootMode(const EFI_PEI_SERVICES **PeiServices, EFI_BOOT_MODE *) {
  return Unsupported(PeiServices, FoundationGetBootMode);
}
EFI_STATUS EFIAPI SetBootMode(const EFI_PEI_SERVICES **PeiServices, EFI_BOOT_MODE) {
  return Unsupported(PeiServices, FoundationSetBootMode);
}
// The file handle is left as it was, so a loop over files has to end on the status and not on a
// changed handle.
EFI_STATUS EFIAPI FfsFindNextFile(const EFI_PEI_SERVICES **PeiServices, EFI_FV_FILETYPE,
                                  EFI_PEI_FV_HANDLE, EFI_PEI_FILE_HANDLE *) {
  return Unsupported(PeiServices, FoundationFfsFindNextFile);
}
EFI_STATUS EFIAPI FfsFindSectionData(const EFI_PEI_SERVICES **PeiServices, EFI_SECTION_TYPE,
                                     EFI_PEI_FILE_HANDLE, VOID **) {
  return Unsupported(PeiServices, FoundationFfsFindSectionData);
}
// The memory range offered by the caller is neither kept nor used.
EFI_STATUS EFIAPI InstallPeiMemory(const EFI_PEI_SERVICES **PeiServices, EFI_PHYSICAL_ADDRESS,
                                   UINT64) {
  return Unsupported(PeiServices, FoundationInstallPeiMemory);
}
// No address is stored on refusal, and the same holds for the buffer pointer of AllocatePool. A
// module has to manage without memory from these two services.
EFI_STATUS EFIAPI AllocatePages(const EFI_PEI_SERVICES **PeiServices, EFI_MEMORY_TYPE, UINTN,
                                EFI_PHYSICAL_ADDRESS *) {
  return Unsupported(PeiServices, FoundationAllocatePages);
}
EFI_STATUS EFIAPI AllocatePool(const EFI_PEI_SERVICES **PeiServices, UINTN, VOID **) {
  return Unsupported(PeiServices, FoundationAllocatePool);
}
// No services pointer arrives here, so the state comes from the IDT. The copy is done even when no
// Foundation is found; only the record depends on it. The record notes the call, not its addresses
// or length.
VOID EFIAPI CopyMem(VOID *Destination, const VOID *Source, UINTN Length) {
  FOUNDATION_STATE *State = FoundationFromIdt();
  if (State != nullptr) FoundationRecordCall(State, FoundationCopyMem);
  FoundationCopyBytes(Destination, Source, Length);
}
// Size comes before Value, unlike in C's memset; FoundationFillBytes takes them in the same order.
VOID EFIAPI SetMem(VOID *Buffer, UINTN Size, UINT8 Value) {
  FOUNDATION_STATE *State = FoundationFromIdt();
  if (State != nullptr) FoundationRecordCall(State, FoundationSetMem);
  FoundationFillBytes(Buffer, Size, Value);
}
// Control returns to the caller: the system is not reset, and code after the call will run.
EFI_STATUS EFIAPI ResetSystem(const EFI_PEI_SERVICES **PeiServices) {
  return Unsupported(PeiServices, FoundationResetSystem);
}
// The information structure is not filled in. As this service has no services pointer, its record
// is found through the IDT, like those of FfsGetVolumeInfo, RegisterForShadow and FfsGetFileInfo2.
EFI_STATUS EFIAPI FfsGetFileInfo(EFI_PEI_FILE_HANDLE, EFI_FV_FILE_INFO *) {
  return Unsupported(FoundationFromIdt(), FoundationFfsGetFileInfo);
}
EFI_STATUS EFIAPI FfsGetVolumeInfo(EFI_PEI_FV_HANDLE, EFI_FV_INFO *) {
  return Unsupported(FoundationFromIdt(), FoundationFfsGetVolumeInfo);
}
// The file is not registered, so a caller must not expect to be started a second time from memory.
EFI_STATUS EFIAPI RegisterForShadow(EFI_PEI_FILE_HANDLE) {
  return Unsupported(FoundationFromIdt(), FoundationRegisterForShadow);
}
// Neither the section pointer nor the authentication output is written.
EFI_STATUS EFIAPI FindSectionData3(const EFI_PEI_SERVICES **PeiServices, EFI_SECTION_TYPE, UINTN,
                                   EFI_PEI_FILE_HANDLE, VOID **, UINT32 *) {
  return Unsupported(PeiServices, FoundationFindSectionData3);
}
EFI_STATUS EFIAPI FfsGetFileInfo2(EFI_PEI_FILE_HANDLE, EFI_FV_FILE_INFO2 *) {
  return Unsupported(FoundationFromIdt(), FoundationFfsGetFileInfo2);
}
// With no return value the refusal shows only in the record; like ResetSystem, this returns to its
// caller.
VOID EFIAPI ResetSystem2(EFI_RESET_TYPE, EFI_STATUS, UINTN, VOID *) {
  Unsupported(FoundationFromIdt(), FoundationResetSystem2);
}
// Nothing is released, which fits AllocatePages handing nothing out.
EFI_STATUS EFIAPI FreePages(const EFI_PEI_SERVICES **PeiServices, EFI_PHYSICAL_ADDRESS, UINTN) {
  return Unsupported(PeiServices, FoundationFreePages);
}
}  // namespace

// CRC32 stays 0: nothing on this platform checks it.
const EFI_PEI_SERVICES FOUNDATION_SERVICES_TABLE = {
    {PEI_SERVICES_SIGNATURE, PEI_SERVICES_REVISION, sizeof(EFI_PEI_SERVICES), 0, 0},
    FoundationServiceInstallPpi,
    ReInstallPpi,
    FoundationServiceLocatePpi,
    NotifyPpi,
    GetBootMode,
    SetBootMode,
    FoundationServiceGetHobList,
    FoundationServiceCreateHob,
    FoundationServiceFfsFindNextVolume,
    FfsFindNextFile,
    FfsFindSectionData,
    InstallPeiMemory,
    AllocatePages,
    AllocatePool,
    CopyMem,
    SetMem,
    FoundationServiceReportStatusCode,
    ResetSystem,
    const_cast<EFI_PEI_CPU_IO_PPI *>(&FOUNDATION_CPU_IO_PPI),
    const_cast<EFI_PEI_PCI_CFG2_PPI *>(&FOUNDATION_PCI_CFG_PPI),
    FoundationServiceFfsFindFileByName,
    FfsGetFileInfo,
    FfsGetVolumeInfo,
    RegisterForShadow,
    FindSectionData3,
    FfsGetFileInfo2,
    ResetSystem2,
    FreePages,
};
