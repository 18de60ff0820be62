// The stand-in Foundation's PEIM dispatcher: walks a firmware volume for PEIM files,
// evaluates each one's PEI dependency expression over the installed PPIs, checks its
// PE32 or TE image and calls the entry point with the file handle and the services pointer,
// over and over while a dispatched PEIM makes another one's expression true. Every PEIM
// it met leaves a record of what became of it; nothing it refused is executed.
#pragma once

#include "foundation/foundation.h"
#include "foundation/pe32_image.h"

constexpr UINT32 FOUNDATION_MAX_DISPATCH = 16;

typedef EFI_STATUS(EFIAPI *EFI_PEIM_ENTRY_POINT2)(EFI_PEI_FILE_HANDLE FileHandle,
                                                   const EFI_PEI_SERVICES **PeiServices);

enum FOUNDATION_DISPATCH_RESULT : UINT32 {
  DispatchRan,                 // the entry point was called; Status is its answer
  DispatchDependencyNotMet,    // the expression stayed FALSE
  DispatchDepexUnknownOpcode,  // an opcode PEI does not have (BEFORE, AFTER, SOR, ...)
  DispatchDepexMalformed,      // a PUSH cut short, a stack that under- or overflows, no END
  DispatchSectionsMalformed,   // a section header or size that runs past the file
  DispatchNoImageSection,      // neither a PE32 nor a TE section
  DispatchImageRefused,        // Verdict says why
  DispatchNoRoomToLoad,        // not at its base, and no room in RAM for a copy
};

struct FOUNDATION_DISPATCH_RECORD {
  EFI_GUID Name;
  EFI_PEI_FILE_HANDLE File;
  FOUNDATION_DISPATCH_RESULT Result;
  PE32_VERDICT Verdict;
  UINT32 ImageAddress;  // where the image's first byte lay: in place, or its copy in RAM
  BOOLEAN Loaded;       // TRUE: the copy in RAM
  UINT32 EntryPoint;
  EFI_STATUS Status;
};

// Makes the entry call for the dispatcher (the emulated machine measures it); NULL in
// FOUNDATION_DISPATCH calls the entry point directly.
typedef EFI_STATUS (*FOUNDATION_PEIM_CALL)(VOID *Context, EFI_PEIM_ENTRY_POINT2 Entry,
                                           EFI_PEI_FILE_HANDLE File,
                                           const EFI_PEI_SERVICES **PeiServices);

struct FOUNDATION_DISPATCH {
  // RAM for images that do not lie at their base, or NULL: they are then refused.
  UINT8 *LoadArea;
  UINT32 LoadAreaSize;
  FOUNDATION_PEIM_CALL Call;
  VOID *Context;
  // Filled by the dispatcher, in the order the PEIMs were decided.
  FOUNDATION_DISPATCH_RECORD Records[FOUNDATION_MAX_DISPATCH];
  UINT32 RecordCount;
  UINT32 LoadAreaUsed;
  UINT32 Unrecorded;  // PEIMs left alone once the records were full
};

// Dispatches the PEIMs of volume VolumeIndex of a started Foundation.
VOID FoundationDispatchVolume(FOUNDATION_STATE *State, UINT32 VolumeIndex,
                              FOUNDATION_DISPATCH *Dispatch);
// A short text for a result ("dependency not met", ...); for DispatchImageRefused the
// verdict's text says more.
const CHAR8 *FoundationDispatchResultText(FOUNDATION_DISPATCH_RESULT Result);

enum DEPEX_VALUE : UINT32 { DepexTrue, DepexFalse, DepexUnknownOpcode, DepexMalformed };
// Evaluates a PEI dependency expression (PUSH, AND, OR, NOT, TRUE, FALSE, END) over
// the PPIs installed in State.
DEPEX_VALUE FoundationEvaluateDepex(const FOUNDATION_STATE *State, const UINT8 *Expression,
                                    UINT32 Size);
