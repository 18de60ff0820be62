// Integers read or written where the address need not be a multiple of their size: a
// caller's two-byte string, a byte buffer filled a dword at a time, a table field at an
// odd offset. Such a read or write may alias any other type.
#pragma once

#include "pei/pi_types.h"

typedef UINT16 __attribute__((may_alias, aligned(1))) UNALIGNED_UINT16;
typedef UINT32 __attribute__((may_alias, aligned(1))) UNALIGNED_UINT32;
