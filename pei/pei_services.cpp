/*
 * Wrappers find the services table through the IDT at the moment of the call, go through one table
 * member and keep nothing between calls. Those that return EFI_STATUS hand the Foundation's answer
 * back unchanged, while those that return a pointer fold a failure into nullptr.
 * LocatePpiInterface is the exception to the lookup: it works on the table its caller already
 * holds.
 */
#include "pei/pei_services.h"

#include "platform/platform.h"

const EFI_PEI_SERVICES **FindPeiServices(VOID) {
  // The slot is one 32-bit pointer wide: with the IDT at 0x1004, the table pointer is read from
  // address 0x1000. The IDT must already be the Foundation's, because the value read is not
  // checked.
  const UINTN IdtBase = ReadIdtBase();
  return *reinterpret_cast<const EFI_PEI_SERVICES ***>(IdtBase - sizeof(UINT32));
}

EFI_STATUS PeiInstallPpi(const EFI_PEI_PPI_DESCRIPTOR *PpiList) {
  const EFI_PEI_SERVICES **PeiServices = FindPeiServices();
  return (*PeiServices)->InstallPpi(PeiServices, PpiList);
}

EFI_STATUS PeiLocatePpi(const EFI_GUID *Guid, UINTN Instance,
                        EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor, VOID **Ppi) {
  const EFI_PEI_SERVICES **PeiServices = FindPeiServices();
  return (*PeiServices)->LocatePpi(PeiServices, Guid, Instance, PpiDescriptor, Ppi);
}

const VOID *PeiLocatePpiInterface(const EFI_GUID *Guid) {
  return LocatePpiInterface(FindPeiServices(), Guid);
}

const VOID *LocatePpiInterface(const EFI_PEI_SERVICES **PeiServices, const EFI_GUID *Guid) {
  // Starting at nullptr makes a success that stores no interface come back as NULL too.
  VOID *Ppi = nullptr;
  // Instance 0 is the first match; the descriptor is optional and not wanted here.
  const EFI_STATUS Status = (*PeiServices)->LocatePpi(PeiServices, Guid, 0, nullptr, &Ppi);
  return EFI_ERROR(Status) ? nullptr : Ppi;
}

EFI_STATUS PeiGetHobList(VOID **HobList) {
  const EFI_PEI_SERVICES **PeiServices = FindPeiServices();
  return (*PeiServices)->GetHobList(PeiServices, HobList);
}

VOID *PeiCreateHob(UINT16 Type, UINT16 Length) {
  const EFI_PEI_SERVICES **PeiServices = FindPeiServices();
  VOID *Hob = nullptr;
  // Length counts the generic header as well as the data behind it.
  const EFI_STATUS Status = (*PeiServices)->CreateHob(PeiServices, Type, Length, &Hob);
  return EFI_ERROR(Status) ? nullptr : Hob;
}

EFI_STATUS PeiFfsFindNextVolume(UINTN Instance, EFI_PEI_FV_HANDLE *VolumeHandle) {
  const EFI_PEI_SERVICES **PeiServices = FindPeiServices();
  return (*PeiServices)->FfsFindNextVolume(PeiServices, Instance, VolumeHandle);
}

EFI_STATUS PeiFfsFindFileByName(const EFI_GUID *FileName, EFI_PEI_FV_HANDLE VolumeHandle,
                                EFI_PEI_FILE_HANDLE *FileHandle) {
  const EFI_PEI_SERVICES **PeiServices = FindPeiServices();
  // This service takes no PeiServices argument, unlike the others called here.
  return (*PeiServices)->FfsFindFileByName(FileName, VolumeHandle, FileHandle);
}

EFI_STATUS PeiReportStatusCode(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                               UINT32 Instance, const EFI_GUID *CallerId,
                               const EFI_STATUS_CODE_DATA *Data) {
  const EFI_PEI_SERVICES **PeiServices = FindPeiServices();
  return (*PeiServices)->ReportStatusCode(PeiServices, Type, Value, Instance, CallerId, Data);
}

// The PCD PPI is expected before the module runs; when it is missing the callers get
// NULL and must not call through it.
const EFI_PEI_PCD_PPI *GetPcdPpi(VOID) {
  return static_cast<const EFI_PEI_PCD_PPI *>(PeiLocatePpiInterface(&EFI_PEI_PCD_PPI_GUID));
}
