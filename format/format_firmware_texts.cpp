// The firmware texts of the g, t and r conversions, rendered into the engine's value
// buffer from its end backwards, so that the digit writer of the numbers serves them: a
// GUID as "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x" of its fields (the eight
// last bytes in stored order), a time as "%02d/%02d/%04d  %02d:%02d" of its month, day,
// year, hour and minute, a status without a name as "%08X".
#include "format/format_internal.h"

namespace {

constexpr CHAR8 NULL_GUID_TEXT[] = "<null guid>";
constexpr CHAR8 NULL_TIME_TEXT[] = "<null time>";
// The GUID's bytes in the order they are shown (the first three fields are little-endian,
// most significant byte first), and the shown bytes a hyphen comes before.
constexpr UINT8 GUID_SHOWN_BYTES[sizeof(EFI_GUID)] = {3, 2,  1,  0,  5,  4,  7,  6,
                                                     8, 9, 10, 11, 12, 13, 14, 15};
constexpr UINT32 GUID_HYPHENS_BEFORE = (1 << 4) | (1 << 6) | (1 << 8) | (1 << 10);
constexpr UINT32 BYTE_DIGITS = 2;
constexpr UINT32 TIME_FIELD_DIGITS = 2;
constexpr UINT32 YEAR_DIGITS = 4;
constexpr UINT32 STATUS_DIGITS = 8;

// The terminator at the end of the value buffer, where a text written backwards ends.
CHAR8 *TextEnd(CHAR8 Value[FMT_VALUE_BUFFER_SIZE]) {
  CHAR8 *End = Value + FMT_VALUE_BUFFER_SIZE - 1;
  *End = 0;
  return End;
}

// The text of Field (at least Least decimal digits) and Separator, written before At.
CHAR8 *PutTimeFieldBefore(CHAR8 *At, UINT32 Field, UINT32 Least, CHAR8 Separator) {
  *--At = Separator;
  return WriteDigitsBefore(At, Field, 10, Least, false);
}

}  // namespace

const CHAR8 *GuidText(const EFI_GUID *Guid, CHAR8 Value[FMT_VALUE_BUFFER_SIZE]) {
  if (Guid == NULL) {
    return NULL_GUID_TEXT;
  }
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Guid);
  CHAR8 *At = TextEnd(Value);
  for (UINT32 Shown = sizeof(EFI_GUID); Shown-- != 0;) {
    At = WriteDigitsBefore(At, Bytes[GUID_SHOWN_BYTES[Shown]], 16, BYTE_DIGITS, false);
    if (((GUID_HYPHENS_BEFORE >> Shown) & 1) != 0) {
      *--At = '-';
    }
  }
  return At;
}

const CHAR8 *TimeText(const EFI_TIME *Time, CHAR8 Value[FMT_VALUE_BUFFER_SIZE]) {
  if (Time == NULL) {
    return NULL_TIME_TEXT;
  }
  // From the minute back to the month.
  CHAR8 *At = WriteDigitsBefore(TextEnd(Value), Time->Minute, 10, TIME_FIELD_DIGITS, false);
  At = PutTimeFieldBefore(At, Time->Hour, TIME_FIELD_DIGITS, ':');
  *--At = ' ';
  At = PutTimeFieldBefore(At, Time->Year, YEAR_DIGITS, ' ');
  At = PutTimeFieldBefore(At, Time->Day, TIME_FIELD_DIGITS, '/');
  return PutTimeFieldBefore(At, Time->Month, TIME_FIELD_DIGITS, '/');
}

const CHAR8 *StatusText(EFI_STATUS Status, CHAR8 Value[FMT_VALUE_BUFFER_SIZE]) {
  const CHAR8 *Name = StatusName(Status);
  if (Name != NULL) {
    return Name;
  }
  return WriteDigitsBefore(TextEnd(Value), Status, 16, STATUS_DIGITS, false);
}
