// What the stand-in Foundation remembers of every service call: one record per call, in
// call order, in a bounded log inside the Foundation's state block.
#pragma once

#include "pei/pei_services_table.h"

// The services and PPI members whose calls are recorded. Every slot of the services
// table records a call, the ones the Foundation does not offer included.
enum FOUNDATION_SERVICE : UINT32 {
  FoundationInstallPpi,
  FoundationReInstallPpi,
  FoundationLocatePpi,
  FoundationNotifyPpi,
  FoundationGetBootMode,
  FoundationSetBootMode,
  FoundationGetHobList,
  FoundationCreateHob,
  FoundationFfsFindNextVolume,
  FoundationFfsFindNextFile,
  FoundationFfsFindSectionData,
  FoundationInstallPeiMemory,
  FoundationAllocatePages,
  FoundationAllocatePool,
  FoundationCopyMem,
  FoundationSetMem,
  FoundationReportStatusCode,
  FoundationResetSystem,
  FoundationFfsFindFileByName,
  FoundationFfsGetFileInfo,
  FoundationFfsGetVolumeInfo,
  FoundationRegisterForShadow,
  FoundationFindSectionData3,
  FoundationFfsGetFileInfo2,
  FoundationResetSystem2,
  FoundationFreePages,
  FoundationGetVariable,
  FoundationNextVariableName,
  FoundationPcdGet32,
  FoundationCpuIo,   // any member of the CpuIo PPI the table points at
  FoundationPciCfg,  // any member of the PciCfg PPI the table points at
  FoundationServiceCount
};

constexpr UINT32 FOUNDATION_RECORD_GUIDS = 4;  // descriptors of one InstallPpi kept
constexpr UINT32 FOUNDATION_RECORD_NAME_CHARS = 32;

// One call. Fields a service has no use for stay zero.
struct FOUNDATION_CALL_RECORD {
  FOUNDATION_SERVICE Service;
  EFI_STATUS Status;  // what the call returned (EFI_SUCCESS for services returning none)
  // GUID arguments: the PPIs of an InstallPpi list (up to FOUNDATION_RECORD_GUIDS), the
  // PPI located, the file searched, the status-code caller id, the variable's vendor,
  // the PCD token space. GuidCount says how many are valid.
  EFI_GUID Guids[FOUNDATION_RECORD_GUIDS];
  UINT32 GuidCount;
  // InstallPpi: descriptors in the list (all of them, also beyond the GUIDs kept).
  UINT32 DescriptorCount;
  // LocatePpi, FfsFindNextVolume, ReportStatusCode: the instance; Get32: the token.
  UINTN Instance;
  // CreateHob: the type; ReportStatusCode: the type.
  UINT32 Type;
  // CreateHob: the length asked for; ReportStatusCode: the value; Get32: the value
  // answered; GetVariable: DataSize on entry.
  UINT32 Value;
  // GetVariable: DataSize on return.
  UINT32 DataSizeOut;
  // InstallPpi: the list; FfsFindFileByName: the volume; ReportStatusCode: Data;
  // GetVariable: Data.
  const VOID *Argument;
  // What the call handed back: the PPI interface, the HOB, the HOB list head, the
  // volume or file handle (NULL on failure).
  VOID *Result;
  // GetVariable: the name asked for, cut to FOUNDATION_RECORD_NAME_CHARS - 1 characters.
  CHAR16 Name[FOUNDATION_RECORD_NAME_CHARS];
};
