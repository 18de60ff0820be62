// The argument and text of each conversion character but the numbers, and the firmware
// texts of the g, t and r conversions, rendered into the engine's value buffer: the
// GUID directly, the time and a status without a name by a nested call.
#include "format/format_internal.h"

namespace {

constexpr CHAR8 NULL_STRING_TEXT[] = "<null string>";
constexpr CHAR8 NULL_GUID_TEXT[] = "<null guid>";
constexpr CHAR8 NULL_TIME_TEXT[] = "<null time>";

// The GUID text is "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x" of its fields, the
// eight last bytes in stored order: its bytes in the order they are shown (the first
// three fields are little-endian, most significant byte first), and the bytes a hyphen
// comes before.
constexpr UINT8 GUID_SHOWN_BYTES[sizeof(EFI_GUID)] = {3, 2,  1,  0,  5,  4,  7,  6,
                                                     8, 9, 10, 11, 12, 13, 14, 15};
constexpr UINT32 GUID_HYPHENS_BEFORE = (1 << 4) | (1 << 6) | (1 << 8) | (1 << 10);
constexpr CHAR8 TIME_FORMAT[] = "%02d/%02d/%04d  %02d:%02d";
constexpr CHAR8 STATUS_FORMAT[] = "%08X";

// Strings have no minimum length unless a precision is given.
VOID SetStringText(FORMAT_CONVERSION *Conversion, const VOID *String, UINT32 WideArgument) {
  if ((Conversion->Flags & FMT_HAS_PRECISION) == 0) {
    Conversion->Precision = 0;
  }
  Conversion->Flags &= ~FMT_WIDE_ARGUMENT;
  if (String == NULL) {
    Conversion->Text = NULL_STRING_TEXT;
    return;
  }
  Conversion->Flags |= WideArgument;
  Conversion->Text = String;
}


}  // namespace

VOID SetCharacterText(FORMAT_CONVERSION *Conversion, UINT32 Character,
                      CHAR16 CharacterText[2]) {
  CharacterText[0] = static_cast<CHAR16>(Character);
  CharacterText[1] = 0;
  Conversion->Flags |= FMT_WIDE_ARGUMENT;
  Conversion->Text = CharacterText;
}

const CHAR8 *GuidText(const EFI_GUID *Guid, CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE]) {
  if (Guid == NULL) {
    return NULL_GUID_TEXT;
  }
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Guid);
  CHAR8 *Text = ValueBuffer;
  for (UINT32 Shown = 0; Shown < sizeof(EFI_GUID); Shown++) {
    if (((GUID_HYPHENS_BEFORE >> Shown) & 1) != 0) {
      *Text++ = '-';
    }
    const UINT8 Byte = Bytes[GUID_SHOWN_BYTES[Shown]];
    *Text++ = FMT_DIGIT_CHARACTERS[Byte >> 4];
    *Text++ = FMT_DIGIT_CHARACTERS[Byte & 0xF];
  }
  *Text = 0;
  return ValueBuffer;
}

const CHAR8 *TimeText(const EFI_TIME *Time, CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE]) {
  if (Time == NULL) {
    return NULL_TIME_TEXT;
  }
  FormatMessage(ValueBuffer, FMT_VALUE_BUFFER_SIZE, 0, TIME_FORMAT, Time->Month, Time->Day,
                Time->Year, Time->Hour, Time->Minute);
  return ValueBuffer;
}

const CHAR8 *StatusText(EFI_STATUS Status, CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE]) {
  const CHAR8 *Name = StatusName(Status);
  if (Name != NULL) {
    return Name;
  }
  FormatMessage(ValueBuffer, FMT_VALUE_BUFFER_SIZE, 0, STATUS_FORMAT, Status);
  return ValueBuffer;
}

__attribute__((noinline)) VOID TakeConversionText(UINT32 Character,
                                                    FORMAT_CONVERSION *Conversion,
                                                    VA_LIST *Arguments,
                                                    CHAR16 CharacterText[2],
                                                    CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE]) {
  switch (Character) {
    case 'a':
    case 's':
    case 'S': {
      // One-byte characters for a, two-byte for s and S.
      const bool Wide = Character != 'a';
      const VOID *String = Wide ? static_cast<const VOID *>(va_arg(*Arguments, const CHAR16 *))
                                : va_arg(*Arguments, const CHAR8 *);
      SetStringText(Conversion, String, Wide ? FMT_WIDE_ARGUMENT : 0);
      return;
    }
    case 'g':
      Conversion->Text = GuidText(va_arg(*Arguments, const EFI_GUID *), ValueBuffer);
      return;
    case 't':
      Conversion->Text = TimeText(va_arg(*Arguments, const EFI_TIME *), ValueBuffer);
      return;
    case 'r':
      Conversion->Text = StatusText(va_arg(*Arguments, UINT32), ValueBuffer);
      return;
    case 'c':
      Character = va_arg(*Arguments, UINT32) & 0xFFFF;
      [[fallthrough]];
    default:
      // "%%" and every unknown conversion character emit the character itself and
      // take no argument.
      SetCharacterText(Conversion, Character, CharacterText);
      return;
  }
}
