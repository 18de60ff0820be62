// Reading the headers of a PE32 or TE image where it lies: by copy, since an image in a
// volume may sit at any alignment, and range checks that cannot overflow.
#pragma once

#include "foundation/internal.h"

template <class T>
T ReadAt(const UINT8 *Image, UINT32 Offset) {
  T Value;
  FoundationCopyBytes(&Value, Image + Offset, sizeof(T));
  return Value;
}

// TRUE when Length bytes at Offset lie within Limit.
inline BOOLEAN Within(UINT32 Offset, UINT32 Length, UINT32 Limit) {
  return Offset <= Limit && Length <= Limit - Offset;
}
