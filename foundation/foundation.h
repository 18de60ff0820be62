// The stand-in PEI Foundation: a PEI Services table with a PPI database, a HOB list,
// firmware volume and file lookup over a flash image, a read-only variable PPI, a PCD
// PPI and status-code reporting, each call recorded.
//
// Freestanding, and with no global state: everything it changes lives in the
// FOUNDATION_STATE block its caller provides, so that the emulated machine can run it
// from flash with the block in RAM. The services table itself is constant.
#pragma once

#include "foundation/call_records.h"
#include "pei/hob_types.h"

constexpr UINT32 FOUNDATION_MAX_PPIS = 64;
constexpr UINT32 FOUNDATION_MAX_VOLUMES = 8;
constexpr UINT32 FOUNDATION_MAX_RECORDS = 256;

// A variable the read-only variable PPI serves. Name is NUL-terminated UTF-16.
struct FOUNDATION_VARIABLE {
  const CHAR16 *Name;
  EFI_GUID VendorGuid;
  UINT32 Attributes;
  const VOID *Data;
  UINT32 DataSize;
};

// A 32-bit PCD token the PCD PPI serves.
struct FOUNDATION_PCD32 {
  EFI_GUID TokenSpace;
  UINTN TokenNumber;
  UINT32 Value;
};

// A firmware volume the Foundation was given: its header's address and how many bytes
// of the flash image can be read from there (the rest of the image). Nothing beyond
// Limit is ever read, whatever the volume's header claims.
struct FOUNDATION_VOLUME {
  const VOID *Base;
  UINT32 Limit;
};

// A fault a test sets on one service: Status is returned instead of doing the work,
// on every call (Call 0) or only on the call whose number, counted from 1 since the
// Foundation started, is Call.
struct FOUNDATION_FAULT {
  EFI_STATUS Status;  // EFI_SUCCESS: no fault
  UINT32 Call;
};

// A fault on the reads of one variable name, of any vendor: Status is answered instead of
// the lookup, on every read (Call 0) or only on the read of that name whose number,
// counted from 1 in Reads, is Call.
struct FOUNDATION_VARIABLE_FAULT {
  const CHAR16 *Name;  // NUL-terminated UTF-16
  EFI_STATUS Status;
  UINT32 Call;
  UINT32 Reads;
};

struct FOUNDATION_PPI_ENTRY {
  const EFI_PEI_PPI_DESCRIPTOR *Descriptor;
  EFI_GUID Guid;  // copied when installed
};

constexpr UINT32 FOUNDATION_SIGNATURE = 0x4E444E46;  // "FNDN"

struct FOUNDATION_STATE {
  UINT32 Signature;
  // The EFI_PEI_SERVICES * that the cell below the IDT points at: the services pointer
  // every service receives is the address of this member.
  const EFI_PEI_SERVICES *Services;

  FOUNDATION_PPI_ENTRY Ppis[FOUNDATION_MAX_PPIS];
  UINT32 PpiCount;

  EFI_HOB_HANDOFF_INFO_TABLE *HobList;  // the PHIT HOB, head of the list
  UINT8 *HobAreaEnd;

  FOUNDATION_VOLUME Volumes[FOUNDATION_MAX_VOLUMES];
  UINT32 VolumeCount;

  EFI_PEI_READ_ONLY_VARIABLE2_PPI VariablePpi;
  EFI_PEI_PPI_DESCRIPTOR VariablePpiDescriptor;
  const FOUNDATION_VARIABLE *Variables;
  UINT32 VariableCount;
  FOUNDATION_VARIABLE_FAULT *VariableFaults;
  UINT32 VariableFaultCount;

  EFI_PEI_PPI_DESCRIPTOR PcdPpiDescriptor;
  const FOUNDATION_PCD32 *Pcds;
  UINT32 PcdCount;

  FOUNDATION_FAULT Faults[FoundationServiceCount];
  UINT32 CallCounts[FoundationServiceCount];

  FOUNDATION_CALL_RECORD Records[FOUNDATION_MAX_RECORDS];
  UINT32 RecordCount;
  UINT32 RecordsLost;  // calls made after the log filled up
  FOUNDATION_CALL_RECORD Discarded;  // filled, then dropped, once the log is full
  // Told of each recorded call as it starts, with its place in the log (counting on past
  // the end once the log is full); NULL: nobody is.
  VOID (*CallObserver)(VOID *Context, UINT32 Index);
  VOID *CallObserverContext;
};

struct FOUNDATION_CONFIG {
  VOID *HobArea;  // the HOB list is built here; rounded inward to 8 bytes
  UINT32 HobAreaSize;
  EFI_BOOT_MODE BootMode;  // written into the PHIT HOB
  BOOLEAN InstallVariablePpi;
  BOOLEAN InstallPcdPpi;
};

// Starts the Foundation in State: services table, HOB list (PHIT HOB and end-of-list
// HOB), and the variable and PCD PPIs if asked for. IdtArea is memory for the cell that
// holds the EFI_PEI_SERVICES ** and the (empty) IDT after it; the result is the IDT base
// to load, or 0 when the area or the HOB area is too small. Clears State first.
UINTN FoundationStart(FOUNDATION_STATE *State, const FOUNDATION_CONFIG *Config, VOID *IdtArea,
                      UINT32 IdtAreaSize);

// The EFI_PEI_SERVICES ** of a started Foundation.
const EFI_PEI_SERVICES **FoundationPeiServices(FOUNDATION_STATE *State);

// Set-up calls for the workbench and the emulated machine's start-up code. They are not
// recorded and ignore faults.
EFI_STATUS FoundationAddPpis(FOUNDATION_STATE *State, const EFI_PEI_PPI_DESCRIPTOR *PpiList);
// Takes every PPI of that GUID out of the database; answers how many were removed.
UINT32 FoundationRemovePpis(FOUNDATION_STATE *State, const EFI_GUID *Guid);
EFI_STATUS FoundationAddVariablePpi(FOUNDATION_STATE *State);
EFI_STATUS FoundationAddPcdPpi(FOUNDATION_STATE *State);
// Appends a HOB with its generic header filled in; NULL when the area is full.
VOID *FoundationAppendHob(FOUNDATION_STATE *State, UINT16 Type, UINT16 Length);
// The tables below stay the caller's; the Foundation keeps only the pointers.
VOID FoundationSetVariables(FOUNDATION_STATE *State, const FOUNDATION_VARIABLE *Variables,
                            UINT32 Count);
// The faults count the reads in the caller's table, which must stay writable.
VOID FoundationSetVariableFaults(FOUNDATION_STATE *State, FOUNDATION_VARIABLE_FAULT *Faults,
                                 UINT32 Count);
VOID FoundationSetPcds(FOUNDATION_STATE *State, const FOUNDATION_PCD32 *Pcds, UINT32 Count);
// Volume 0 is the boot firmware volume. Copies the list; at most FOUNDATION_MAX_VOLUMES.
EFI_STATUS FoundationSetVolumes(FOUNDATION_STATE *State, const FOUNDATION_VOLUME *Volumes,
                                UINT32 Count);

// Makes Service fail with Status (EFI_SUCCESS clears the fault): on every call when
// NthCall is 0, else only on the NthCall-th call from now (1 = the next one).
VOID FoundationSetFault(FOUNDATION_STATE *State, FOUNDATION_SERVICE Service,
                        EFI_STATUS Status, UINT32 NthCall);
VOID FoundationClearRecords(FOUNDATION_STATE *State);
