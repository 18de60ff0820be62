// The converters' dispatch, and the converter of every conversion but the numbers:
// strings, characters, line ends, the firmware texts (GUID, time, status) and characters
// that stand for themselves.
#include "format/format_internal.h"

namespace {

constexpr CHAR8 NULL_STRING_TEXT[] = "<null string>";
constexpr CHAR8 LINE_END_TEXT[] = "\r\n";
constexpr CHAR8 CARRIAGE_RETURN_TEXT[] = "\r";
constexpr CHAR8 EMPTY_TEXT[] = "";
constexpr UINT32 NO_BOUND = 0xFFFFFFFF;

VOID SetText(FORMAT_TEXT *Text, const VOID *Characters, UINT32 CharBytes) {
  Text->Characters = static_cast<const UINT8 *>(Characters);
  Text->CharBytes = CharBytes;
}

// An a (one-byte), s or S (two-byte) string; its null address stands for itself in
// one-byte characters. Strings have no minimum length unless a precision is given.
VOID SetString(const FORMAT_PIECE *Piece, VA_LIST *Arguments, FORMAT_TEXT *Text) {
  const UINT32 CharBytes = Piece->Conversion == 'a' ? 1 : 2;
  const VOID *String = va_arg(*Arguments, const VOID *);
  if ((Piece->Flags & FMT_HAS_PRECISION) == 0) {
    Text->Precision = 0;
  }
  if (String == NULL) {
    SetText(Text, NULL_STRING_TEXT, 1);
  } else {
    SetText(Text, String, CharBytes);
  }
}

// A one-character text of two-byte characters.
VOID SetCharacter(FORMAT_TEXT *Text, UINT32 Character) {
  Text->Character[0] = static_cast<CHAR16>(Character);
  Text->Character[1] = 0;
  SetText(Text, Text->Character, 2);
}

}  // namespace

VOID Convert(const FORMAT_PIECE *Piece, VA_LIST *Arguments, FORMAT_TEXT *Text) {
  Text->Precision = Piece->Precision;
  Text->Prefix = 0;
  Text->Pad = ' ';
  switch (Piece->Conversion) {
    case 'd': case 'u': case 'x': case 'X': case 'p': ConvertNumber(Piece, Arguments, Text); return;
    case 'a': case 's': case 'S': SetString(Piece, Arguments, Text); break;
    case 'g': SetText(Text, GuidText(va_arg(*Arguments, const EFI_GUID *), Text->Value), 1); break;
    case 't': SetText(Text, TimeText(va_arg(*Arguments, const EFI_TIME *), Text->Value), 1); break;
    case 'r': SetText(Text, StatusText(va_arg(*Arguments, UINT32), Text->Value), 1); break;
    case 'c': SetCharacter(Text, va_arg(*Arguments, UINT32) & 0xFFFF); break;
    case '\n': SetText(Text, LINE_END_TEXT, 1); break;
    case '\r': SetText(Text, CARRIAGE_RETURN_TEXT, 1); break;
    case 0:
      // The format ended inside the directive: no text, but the width is still filled.
      Text->Precision = 0;
      SetText(Text, EMPTY_TEXT, 1);
      break;
    default:
      // "%%" and every unknown conversion character: the character itself, no argument.
      SetCharacter(Text, Piece->Conversion);
      break;
  }
  const bool Bounded = (Piece->Flags & FMT_HAS_PRECISION) != 0;
  Text->Count = TextLength(Text->Characters, Text->CharBytes, Bounded ? Text->Precision : NO_BOUND);
}
