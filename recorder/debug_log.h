// The module's one message facility. Formats each message; a module-entry trace line
// (".ENTRY(" and a bracketed GUID) becomes the current boot record in CMOS.
#pragma once

#include "pei/pi_types.h"

constexpr UINT32 LOG_INFO = 0x40;
constexpr UINT32 LOG_ERROR = 0x80000000;

// ErrorLevel is carried, never looked at. TRUE for a NULL Format or when a record was
// written; FALSE for a text without the entry marker.
BOOLEAN DebugLog(UINT32 ErrorLevel, const CHAR8 *Format, ...);

BOOLEAN HasEntryMarker(const CHAR8 *Text, UINT32 Length);
BOOLEAN HasCoreEntryMarker(const CHAR8 *Text, UINT32 Length);
VOID DigestGuidText(const CHAR8 *Text, UINT32 Length, UINT8 Digest[5]);
VOID HexDigitValue(CHAR8 Character, UINT8 *Value);
