// GUID-extension HOB lookup and creation. Every lookup walks the list afresh.
#pragma once

#include "pei/hob_types.h"

// One step of a walk: the HOB right after Hob, HobLength bytes on.
const VOID *NextHob(const VOID *Hob);
// First HOB at or after HobStart whose type is Type; NULL at the end of the list. The
// end-of-list HOB is never returned and its length never read.
VOID *FindNextHobOfType(UINT16 Type, const VOID *HobStart);
// First GUID HOB at or after HobStart named Guid, or NULL. Returns the HOB's header.
VOID *FindNextGuidHob(const EFI_GUID *Guid, const VOID *HobStart);
// As FindNextGuidHob, from the head of the HOB list.
VOID *FindFirstGuidHob(const EFI_GUID *Guid);
// Creates a GUID HOB with DataLength bytes of (uncleared) data; returns the data area.
VOID *CreateGuidHob(const EFI_GUID *Guid, UINT32 DataLength);
