// Shared by the Foundation's own files: finding the state block from what a service
// receives, recording calls, and the services each file provides to the table.
#pragma once

#include "foundation/foundation.h"
#include "pei/io_ppi_types.h"

// The state block behind a services pointer, or NULL when it is not one of ours.
FOUNDATION_STATE *FoundationFromServices(const EFI_PEI_SERVICES **PeiServices);
// The state block of the Foundation whose services pointer sits below the IDT, for the
// services and PPI members that receive no services pointer.
FOUNDATION_STATE *FoundationFromIdt(VOID);

// Opens the record of a call (cleared, Service set) and counts the call. When the log
// is full the record is a scratch one that is dropped.
FOUNDATION_CALL_RECORD *FoundationRecordCall(FOUNDATION_STATE *State, FOUNDATION_SERVICE Service);
// The status a fault set on Service makes the call just counted return, or EFI_SUCCESS.
EFI_STATUS FoundationInjectedFault(const FOUNDATION_STATE *State, FOUNDATION_SERVICE Service);
VOID FoundationRecordGuid(FOUNDATION_CALL_RECORD *Record, const EFI_GUID *Guid);

// Byte helpers (no library in a freestanding build).
VOID FoundationCopyBytes(VOID *Destination, const VOID *Source, UINTN Length);
VOID FoundationFillBytes(VOID *Buffer, UINTN Length, UINT8 Value);
BOOLEAN FoundationGuidEquals(const EFI_GUID *A, const EFI_GUID *B);

// Services, by the file that implements them.
EFI_STATUS EFIAPI FoundationServiceInstallPpi(const EFI_PEI_SERVICES **PeiServices,
                                              const EFI_PEI_PPI_DESCRIPTOR *PpiList);
EFI_STATUS EFIAPI FoundationServiceLocatePpi(const EFI_PEI_SERVICES **PeiServices,
                                             const EFI_GUID *Guid, UINTN Instance,
                                             EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor,
                                             VOID **Ppi);
EFI_STATUS EFIAPI FoundationServiceGetHobList(const EFI_PEI_SERVICES **PeiServices,
                                              VOID **HobList);
EFI_STATUS EFIAPI FoundationServiceCreateHob(const EFI_PEI_SERVICES **PeiServices, UINT16 Type,
                                             UINT16 Length, VOID **Hob);
EFI_STATUS EFIAPI FoundationServiceFfsFindNextVolume(const EFI_PEI_SERVICES **PeiServices,
                                                     UINTN Instance,
                                                     EFI_PEI_FV_HANDLE *VolumeHandle);
EFI_STATUS EFIAPI FoundationServiceFfsFindFileByName(const EFI_GUID *FileName,
                                                     EFI_PEI_FV_HANDLE VolumeHandle,
                                                     EFI_PEI_FILE_HANDLE *FileHandle);
EFI_STATUS EFIAPI FoundationServiceReportStatusCode(const EFI_PEI_SERVICES **PeiServices,
                                                    EFI_STATUS_CODE_TYPE Type,
                                                    EFI_STATUS_CODE_VALUE Value,
                                                    UINT32 Instance, const EFI_GUID *CallerId,
                                                    const EFI_STATUS_CODE_DATA *Data);

// The services table, with the services not offered filled in (foundation/services_table.cpp).
extern const EFI_PEI_SERVICES FOUNDATION_SERVICES_TABLE;

// PPI interfaces (foundation/variable_ppi.cpp, foundation/pcd_ppi.cpp, foundation/io_ppis.cpp).
extern const EFI_PEI_CPU_IO_PPI FOUNDATION_CPU_IO_PPI;
extern const EFI_PEI_PCI_CFG2_PPI FOUNDATION_PCI_CFG_PPI;
VOID FoundationInitVariablePpi(FOUNDATION_STATE *State);
extern const EFI_PEI_PCD_PPI FOUNDATION_PCD_PPI;

// The files of volume VolumeIndex one by one, with the checks of the file lookup: a
// *Cursor of 0 starts at the first file; the answer is the next valid file that is not a
// pad file, with its whole size and its header's size, or NULL at the end of the list
// or when the volume cannot be read (foundation/firmware_volume.cpp).
const UINT8 *FoundationNextFile(const FOUNDATION_STATE *State, UINT32 VolumeIndex, UINT32 *Cursor,
                               UINT32 *Size, UINT32 *HeaderSize);

// HOB list start (foundation/hob_list.cpp).
BOOLEAN FoundationStartHobList(FOUNDATION_STATE *State, VOID *Area, UINT32 Size,
                               EFI_BOOT_MODE BootMode);
