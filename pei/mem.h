// Memory helpers used instead of any library: an overlap-safe copy, a zero fill and a
// GUID comparison. None tests its pointers.
#pragma once

#include "pei/pi_types.h"

VOID *MemCopy(VOID *Destination, const VOID *Source, UINT32 Length);
VOID *MemMoveBytes(VOID *Destination, const VOID *Source, UINT32 Length);
VOID *MemZero(VOID *Buffer, UINT32 Length);
BOOLEAN GuidEquals(const EFI_GUID *Guid1, const EFI_GUID *Guid2);
