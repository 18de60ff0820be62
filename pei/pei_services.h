// Access to the PEI Foundation: the services table found through the IDT, thin
// wrappers of the services the module calls, and the PCD PPI lookup.
#pragma once

#include "pei/pei_services_table.h"

// The EFI_PEI_SERVICES ** that the Foundation keeps in the 4 bytes below the IDT base.
// Fetched afresh at every use.
const EFI_PEI_SERVICES **FindPeiServices(VOID);

EFI_STATUS PeiInstallPpi(const EFI_PEI_PPI_DESCRIPTOR *PpiList);
EFI_STATUS PeiLocatePpi(const EFI_GUID *Guid, UINTN Instance,
                        EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor, VOID **Ppi);
// The interface of the first instance of the PPI named Guid, or NULL when it is not
// installed (or the Foundation reports success with no interface).
const VOID *PeiLocatePpiInterface(const EFI_GUID *Guid);
// The same through the services table a caller was handed.
const VOID *LocatePpiInterface(const EFI_PEI_SERVICES **PeiServices, const EFI_GUID *Guid);
EFI_STATUS PeiGetHobList(VOID **HobList);
// Returns the new HOB with its generic header filled in, or NULL when the service fails.
VOID *PeiCreateHob(UINT16 Type, UINT16 Length);
EFI_STATUS PeiFfsFindNextVolume(UINTN Instance, EFI_PEI_FV_HANDLE *VolumeHandle);
EFI_STATUS PeiFfsFindFileByName(const EFI_GUID *FileName, EFI_PEI_FV_HANDLE VolumeHandle,
                                EFI_PEI_FILE_HANDLE *FileHandle);
EFI_STATUS PeiReportStatusCode(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                               UINT32 Instance, const EFI_GUID *CallerId,
                               const EFI_STATUS_CODE_DATA *Data);

// The PCD PPI's interface, or NULL when it is not installed.
const EFI_PEI_PCD_PPI *GetPcdPpi(VOID);
