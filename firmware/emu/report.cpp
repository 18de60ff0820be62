/*
 * Sends text, hexadecimal, decimal and GUID values one character at a time to the debug port, with
 * ReportText and ReportHexDigits doing the port writes for the rest.
 */
#include "firmware/emu/report.h"

#include "platform/platform.h"

constexpr IO_PORT REPORT_PORT{0x402};
constexpr CHAR8 HEX_DIGITS[] = "0123456789ABCDEF";

VOID ReportText(const CHAR8 *Text) {
  for (; *Text != '\0'; Text++) {
    IoWrite8(REPORT_PORT, static_cast<UINT8>(*Text));
  }
}

static VOID ReportHexDigits(UINT32 Value, UINT32 Digits) {
  // The highest digit goes first: for 0xAB and two digits, Shift is 8, then 4, giving A, then B.
  for (UINT32 Shift = Digits * 4; Shift > 0; Shift -= 4) {
    IoWrite8(REPORT_PORT, static_cast<UINT8>(HEX_DIGITS[(Value >> (Shift - 4)) & 0xF]));
  }
}

VOID ReportHex(UINT32 Value) {
  ReportText("0x");
  ReportHexDigits(Value, 8);
}

VOID ReportHexByte(UINT8 Value) { ReportHexDigits(Value, 2); }

UINT32 DecimalText(UINT32 Value, CHAR8 *Text) {
  // Ten digits hold the largest value, 4294967295; the loop below runs once even for 0, giving
  // "0".
  CHAR8 Digits[10];
  UINT32 Count = 0;
  do {
    Digits[Count++] = static_cast<CHAR8>('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  for (UINT32 Index = 0; Index < Count; Index++) Text[Index] = Digits[Count - 1 - Index];
  Text[Count] = '\0';
  return Count;
}

VOID ReportDecimal(UINT32 Value) {
  CHAR8 Text[11];
  DecimalText(Value, Text);
  ReportText(Text);
}

VOID ReportGuid(const EFI_GUID *Guid) {
  ReportHexDigits(Guid->Data1, 8);
  ReportText("-");
  ReportHexDigits(Guid->Data2, 4);
  ReportText("-");
  ReportHexDigits(Guid->Data3, 4);
  ReportText("-");
  for (UINT32 Index = 0; Index < 8; Index++) {
    if (Index == 2) {
      ReportText("-");
    }
    ReportHexDigits(Guid->Data4[Index], 2);
  }
}
