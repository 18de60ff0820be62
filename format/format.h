// The format engine: the module's only producer of text. Formats a one- or two-byte
// format string and an IA-32 variable argument list (4-byte slots, 64-bit values in two
// slots, low half first) into a caller's buffer. Reentrant; no writable data.
#pragma once

#include <stdarg.h>

#include "pei/pi_types.h"

typedef va_list VA_LIST;

// The caller's flags: the only bits of Flags the engine looks at.
constexpr UINT32 FMT_WIDE_OUTPUT = 0x0040;  // output characters take two bytes
constexpr UINT32 FMT_WIDE_FORMAT = 0x0100;  // format characters take two bytes
constexpr UINT32 FMT_COUNT_ONLY = 0x2000;   // nothing is written; the result is the length

// Buffer holds BufferSize characters (one or two bytes each per FMT_WIDE_OUTPUT), the
// terminator included; Format is one- or two-byte per FMT_WIDE_FORMAT. Returns the
// characters written before the terminator (count-only: the characters the output
// would hold); 0 when the call is refused.
UINT32 FormatToBuffer(VOID *Buffer, UINT32 BufferSize, UINT32 Flags, const VOID *Format,
                      VA_LIST Marker);
// FormatToBuffer(Buffer, 255, 0, Format, Marker): at most 254 characters and a NUL.
UINT32 FormatMessageV(CHAR8 *Buffer, const CHAR8 *Format, VA_LIST Marker);
UINT32 FormatMessage(VOID *Buffer, UINT32 BufferSize, UINT32 Flags, const VOID *Format, ...);

// Writes Character Length times, Increment (1 or 2) bytes apart, never at or past End;
// returns the position after the run.
UINT8 *FillChars(UINT8 *Buffer, UINT8 *End, INT32 Length, UINT16 Character, UINT32 Increment);
// Stores NUL at Buffer[0], then the digits of Value least significant first; returns
// the address of the most significant digit.
CHAR8 *ValueToDigits(CHAR8 *Buffer, UINT32 Radix, UINT64 Value);
// Characters before the terminator; 0 for NULL; 1,000,001 when longer than 1,000,000.
UINT32 BoundedAsciiLength(const CHAR8 *String);
UINT32 BoundedWideLength(const CHAR16 *String);
