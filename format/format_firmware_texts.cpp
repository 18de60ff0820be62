// The firmware texts of the g, t and r conversions, rendered into the engine's value
// buffer: a GUID as "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x" of its fields (the
// eight last bytes in stored order), a time as "%02d/%02d/%04d  %02d:%02d" of its month,
// day, year, hour and minute, a status without a name as "%08X".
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
constexpr UINT32 STATUS_DIGITS = 8;

// The digits of Value in Radix from At, at least Least of them (zeros first); returns
// the position after them.
CHAR8 *PutDigits(CHAR8 *At, UINT32 Value, UINT32 Radix, UINT32 Least) {
  UINT32 Count = 1;
  for (UINT32 Rest = Value / Radix; Rest != 0; Rest /= Radix) {
    Count++;
  }
  if (Count < Least) {
    Count = Least;
  }
  for (CHAR8 *Digit = At + Count; Digit != At; Value /= Radix) {
    *--Digit = FMT_DIGIT_CHARACTERS[Value % Radix];
  }
  return At + Count;
}

// The decimal digits of Value, at least Least of them, then Separator.
CHAR8 *PutTimeField(CHAR8 *At, UINT32 Value, UINT32 Least, CHAR8 Separator) {
  At = PutDigits(At, Value, 10, Least);
  *At = Separator;
  return At + 1;
}

}  // namespace

const CHAR8 *GuidText(const EFI_GUID *Guid, CHAR8 Value[FMT_VALUE_BUFFER_SIZE]) {
  if (Guid == NULL) {
    return NULL_GUID_TEXT;
  }
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Guid);
  CHAR8 *At = Value;
  for (UINT32 Shown = 0; Shown < sizeof(EFI_GUID); Shown++) {
    if (((GUID_HYPHENS_BEFORE >> Shown) & 1) != 0) {
      *At++ = '-';
    }
    At = PutDigits(At, Bytes[GUID_SHOWN_BYTES[Shown]], 16, BYTE_DIGITS);
  }
  *At = 0;
  return Value;
}

const CHAR8 *TimeText(const EFI_TIME *Time, CHAR8 Value[FMT_VALUE_BUFFER_SIZE]) {
  if (Time == NULL) {
    return NULL_TIME_TEXT;
  }
  CHAR8 *At = PutTimeField(Value, Time->Month, 2, '/');
  At = PutTimeField(At, Time->Day, 2, '/');
  At = PutTimeField(At, Time->Year, 4, ' ');
  *At++ = ' ';
  At = PutTimeField(At, Time->Hour, 2, ':');
  At = PutDigits(At, Time->Minute, 10, 2);
  *At = 0;
  return Value;
}

const CHAR8 *StatusText(EFI_STATUS Status, CHAR8 Value[FMT_VALUE_BUFFER_SIZE]) {
  const CHAR8 *Name = StatusName(Status);
  if (Name != NULL) {
    return Name;
  }
  *PutDigits(Value, Status, 16, STATUS_DIGITS) = 0;
  return Value;
}
