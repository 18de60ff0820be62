// The directive after "%": flags, width and precision, up to the conversion character.
#include "format/format_internal.h"

namespace {

bool IsDecimalDigit(UINT32 Character) { return Character >= '0' && Character <= '9'; }

// The decimal number that starts under the cursor, computed in 32 bits and wrapping;
// leaves the cursor on its last digit.
UINT32 ReadDecimal(FORMAT_CURSOR *Cursor, UINT32 Mode) {
  UINT32 Value = 0;
  for (;;) {
    Value = Value * 10 + (FormatCharAt(Cursor, Mode, 0) - '0');
    if (!IsDecimalDigit(FormatCharAt(Cursor, Mode, 1))) {
      return Value;
    }
    AdvanceFormat(Cursor, Mode);
  }
}

// A width or precision of 2^31 or more (through "*" or wrapped digits) is held at
// 2^31 - 1: it still fills every buffer the engine accepts, and the fill arithmetic
// after it can neither go negative nor wrap.
VOID StoreField(FORMAT_CONVERSION *Conversion, UINT32 Value) {
  if (Value > FMT_FIELD_LIMIT) {
    Value = FMT_FIELD_LIMIT;
  }
  if ((Conversion->Flags & FMT_HAS_PRECISION) != 0) {
    Conversion->Precision = Value;
  } else {
    Conversion->Width = Value;
    Conversion->Flags |= FMT_HAS_WIDTH;
  }
}

// The flag characters, and the number of the flag bit each sets (every flag is one bit).
constexpr CHAR8 FLAG_CHARACTERS[] = {'-', '+', ' ', ',', 'l', 'L', '.'};
constexpr UINT8 FLAG_BIT_NUMBERS[] = {
    __builtin_ctz(FMT_ALIGN_LEFT), __builtin_ctz(FMT_SHOW_PLUS), __builtin_ctz(FMT_SHOW_BLANK),
    __builtin_ctz(FMT_GROUP_DIGITS), __builtin_ctz(FMT_VALUE_64), __builtin_ctz(FMT_VALUE_64),
    __builtin_ctz(FMT_HAS_PRECISION)};
static_assert(sizeof(FLAG_BIT_NUMBERS) == sizeof(FLAG_CHARACTERS));

// The flag a flag character sets; 0 for any other character.
UINT32 FlagOf(UINT32 Character) {
  for (UINT32 Index = 0; Index < sizeof(FLAG_CHARACTERS); Index++) {
    if (Character == static_cast<UINT8>(FLAG_CHARACTERS[Index])) {
      return 1u << FLAG_BIT_NUMBERS[Index];
    }
  }
  return 0;
}

}  // namespace

UINT32 ReadDirective(FORMAT_CURSOR *Cursor, UINT32 Mode, FORMAT_CONVERSION *Conversion,
                     VA_LIST *Arguments) {
  for (;;) {
    AdvanceFormat(Cursor, Mode);
    const UINT32 Character = FormatCharAt(Cursor, Mode, 0);
    const UINT32 Flag = FlagOf(Character);
    if (Flag != 0) {
      Conversion->Flags |= Flag;
      continue;
    }
    switch (Character) {
      case '*':
        StoreField(Conversion, va_arg(*Arguments, UINT32));
        break;
      case '0':
        if ((Conversion->Flags & FMT_HAS_PRECISION) == 0) {
          Conversion->Flags |= FMT_ZERO_FILL;
        }
        StoreField(Conversion, ReadDecimal(Cursor, Mode));
        break;
      case '1': case '2': case '3': case '4': case '5':
      case '6': case '7': case '8': case '9':
        StoreField(Conversion, ReadDecimal(Cursor, Mode));
        break;
      default:
        return Character;
    }
  }
}
