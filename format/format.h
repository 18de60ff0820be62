// The format engine: the module's only producer of text. Formats a one- or two-byte
// format string and an IA-32 variable argument list (4-byte slots, 64-bit values in two
// slots, low half first) into a caller's buffer. Reentrant; no writable data.
#pragma once

#include <stdarg.h>

#include "pei/pi_types.h"

typedef va_list VA_LIST;

// Flag word. Callers may pass only FMT_WIDE_OUTPUT, FMT_WIDE_FORMAT and FMT_COUNT_ONLY;
// the engine sets the others while it reads a conversion specification.
constexpr UINT32 FMT_ALIGN_LEFT = 0x0001;
constexpr UINT32 FMT_SHOW_PLUS = 0x0002;
constexpr UINT32 FMT_SHOW_BLANK = 0x0004;
constexpr UINT32 FMT_GROUP_DIGITS = 0x0008;
constexpr UINT32 FMT_VALUE_64 = 0x0010;
constexpr UINT32 FMT_ZERO_FILL = 0x0020;
constexpr UINT32 FMT_WIDE_OUTPUT = 0x0040;
constexpr UINT32 FMT_HEX = 0x0080;
constexpr UINT32 FMT_WIDE_FORMAT = 0x0100;
constexpr UINT32 FMT_HAS_WIDTH = 0x0200;
constexpr UINT32 FMT_WIDE_ARGUMENT = 0x0400;
constexpr UINT32 FMT_HAS_PRECISION = 0x0800;
constexpr UINT32 FMT_DIGITS_REVERSED = 0x1000;
constexpr UINT32 FMT_COUNT_ONLY = 0x2000;
constexpr UINT32 FMT_UNSIGNED = 0x4000;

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
