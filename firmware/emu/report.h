// The emulated machine's report: plain text lines on the debug console (I/O port
// 0x402), the same port the module's debug messages use in this image, so the two
// appear in the order they happened.
#pragma once

#include "pei/pi_types.h"

VOID ReportText(const CHAR8 *Text);
VOID ReportHex(UINT32 Value);  // 0x and eight digits
VOID ReportHexByte(UINT8 Value);  // two digits
VOID ReportDecimal(UINT32 Value);
// Value in decimal at Text (room for 11 characters), NUL-terminated; answers its length.
UINT32 DecimalText(UINT32 Value, CHAR8 *Text);
VOID ReportGuid(const EFI_GUID *Guid);  // registry form, upper case
