#include "pei/mem.h"

#include "pei/unaligned.h"

VOID *MemCopy(VOID *Destination, const VOID *Source, UINT32 Length) {
  if (Length == 0 || Destination == Source) {
    return Destination;
  }
  return MemMoveBytes(Destination, Source, Length);
}

// Copies forward in words when the destination is below the source or the ranges do
// not meet, and backward byte by byte when the destination starts inside the source.
VOID *MemMoveBytes(VOID *Destination, const VOID *Source, UINT32 Length) {
  UINT8 *To = static_cast<UINT8 *>(Destination);
  const UINT8 *From = static_cast<const UINT8 *>(Source);
  const UINTN FromAddress = reinterpret_cast<UINTN>(From);
  const UINTN ToAddress = reinterpret_cast<UINTN>(To);

  if (FromAddress >= ToAddress || FromAddress + Length - 1 < ToAddress) {
    for (UINT32 Words = Length / 4; Words != 0; Words--) {
      *reinterpret_cast<UNALIGNED_UINT32 *>(To) =
          *reinterpret_cast<const UNALIGNED_UINT32 *>(From);
      To += 4;
      From += 4;
    }
    for (UINT32 Bytes = Length % 4; Bytes != 0; Bytes--) {
      *To++ = *From++;
    }
  } else {
    for (UINT32 Index = Length; Index != 0; Index--) {
      To[Index - 1] = From[Index - 1];
    }
  }
  return Destination;
}

VOID *MemZero(VOID *Buffer, UINT32 Length) {
  UINT8 *To = static_cast<UINT8 *>(Buffer);
  for (UINT32 Words = Length / 4; Words != 0; Words--) {
    *reinterpret_cast<UNALIGNED_UINT32 *>(To) = 0;
    To += 4;
  }
  for (UINT32 Bytes = Length % 4; Bytes != 0; Bytes--) {
    *To++ = 0;
  }
  return Buffer;
}

BOOLEAN GuidEquals(const EFI_GUID *Guid1, const EFI_GUID *Guid2) {
  const UNALIGNED_UINT32 *Words1 = reinterpret_cast<const UNALIGNED_UINT32 *>(Guid1);
  const UNALIGNED_UINT32 *Words2 = reinterpret_cast<const UNALIGNED_UINT32 *>(Guid2);
  for (UINT32 Index = 0; Index < 4; Index++) {
    if (Words1[Index] != Words2[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}
