// The number converter (d, u, x, X, p): the argument, its sign or blank prefix, its
// digits in order with any "," between groups, and the places it fills. 64-bit values
// are divided by 32-bit halves: the target link has no helpers for 64-bit division.
#include "format/format_internal.h"

namespace {

// Decimal digits between two "," of a grouped number.
constexpr UINT32 DIGITS_PER_GROUP = 3;

// A 64-bit value as two halves, divided in place.
struct HALVES {
  UINT32 High;
  UINT32 Low;
};

// Divides Value by Radix and returns the remainder: its least significant digit. The high
// half first; its remainder and the low half form a dividend of up to 36 bits, taken in
// two 16-bit steps so that every division stays within 32 bits.
UINT32 TakeLowestDigit(HALVES *Value, UINT32 Radix) {
  if (Value->High == 0) {
    const UINT32 Digit = Value->Low % Radix;
    Value->Low /= Radix;
    return Digit;
  }
  UINT32 Remainder = Value->High % Radix;
  Value->High /= Radix;
  const UINT32 Upper = (Remainder << 16) | (Value->Low >> 16);
  Remainder = Upper % Radix;
  const UINT32 Lower = (Remainder << 16) | (Value->Low & 0xFFFF);
  Value->Low = ((Upper / Radix) << 16) | (Lower / Radix);
  return Lower % Radix;
}

// The directive's flags with those its conversion character sets or clears.
UINT32 NumberFlags(UINT32 Conversion, UINT32 Flags) {
  switch (Conversion) {
    case 'u': return (Flags | FMT_UNSIGNED) & ~FMT_SHOW_PLUS;
    case 'x': return Flags | FMT_HEX;
    case 'X': return Flags | FMT_HEX | FMT_ZERO_FILL;
    case 'p':
      return (Flags & ~(FMT_SHOW_PLUS | FMT_SHOW_BLANK | FMT_VALUE_64)) | FMT_HEX | FMT_ZERO_FILL;
    default: return Flags;
  }
}

// The argument, widened to 64 bits as its conversion says: a 32-bit d sign-extended,
// every other 32-bit value zero-extended.
NUMBER TakeNumber(UINT32 Conversion, UINT32 Flags, VA_LIST *Arguments) {
  if ((Flags & FMT_VALUE_64) != 0) {
    return va_arg(*Arguments, unsigned long long);
  }
  const UINT32 Value = va_arg(*Arguments, UINT32);
  if (Conversion == 'd') {
    return static_cast<NUMBER>(static_cast<INT64>(static_cast<INT32>(Value)));
  }
  return Value;
}

CHAR8 SignPrefix(UINT32 Flags) {
  return (Flags & FMT_SHOW_PLUS) != 0 ? '+' : (Flags & FMT_SHOW_BLANK) != 0 ? ' ' : 0;
}

}  // namespace

// Once the value is used up, each further digit is a "0".
CHAR8 *WriteDigitsBefore(CHAR8 *End, NUMBER Value, UINT32 Radix, UINT32 Least, bool Grouped) {
  HALVES Halves = {static_cast<UINT32>(Value >> 32), static_cast<UINT32>(Value)};
  CHAR8 *First = End;
  UINT32 InGroup = 0;
  do {
    if (Grouped && InGroup == DIGITS_PER_GROUP) {
      *--First = ',';
      InGroup = 0;
    }
    *--First = FMT_DIGIT_CHARACTERS[TakeLowestDigit(&Halves, Radix)];
    InGroup++;
  } while ((Halves.High | Halves.Low) != 0 || static_cast<UINT32>(End - First) < Least);
  return First;
}

// Any radix other than 16 is taken as 10, so no value of Radix can divide by 0 or fail
// to end.
CHAR8 *ValueToDigits(CHAR8 *Buffer, UINT32 Radix, UINT64 Value) {
  HALVES Halves = {static_cast<UINT32>(Value >> 32), static_cast<UINT32>(Value)};
  CHAR8 *Digit = Buffer;
  *Digit = 0;
  do {
    *++Digit = FMT_DIGIT_CHARACTERS[TakeLowestDigit(&Halves, Radix == 16 ? 16 : 10)];
  } while ((Halves.High | Halves.Low) != 0);
  return Digit;
}

VOID ConvertNumber(const FORMAT_PIECE *Piece, VA_LIST *Arguments, FORMAT_TEXT *Text) {
  UINT32 Flags = NumberFlags(Piece->Conversion, Piece->Flags);
  NUMBER Value = TakeNumber(Piece->Conversion, Flags, Arguments);
  CHAR8 Prefix = SignPrefix(Flags);
  UINT32 Precision = Piece->Precision;
  if ((Flags & FMT_HEX) != 0) {
    Flags &= ~FMT_GROUP_DIGITS;
  } else {
    if ((Flags & FMT_GROUP_DIGITS) != 0) {
      Flags &= ~FMT_ZERO_FILL;
      Precision = 1;
    }
    if ((Flags & FMT_UNSIGNED) == 0 && (Value >> 63) != 0) {
      Prefix = '-';
      Value = 0 - Value;
    }
  }
  CHAR8 *const End = Text->Value + FMT_VALUE_BUFFER_SIZE;
  const CHAR8 *First = WriteDigitsBefore(End, Value, (Flags & FMT_HEX) != 0 ? 16 : 10, 1,
                                         (Flags & FMT_GROUP_DIGITS) != 0);
  UINT32 Count = static_cast<UINT32>(End - First);
  // A value of 0 with precision 0 has no digits at all.
  if (Value == 0 && Precision == 0) {
    Count = 0;
  }
  if (Prefix != 0) {
    Count++;
    Precision++;
  }
  // Zero fill to the width, when neither a precision nor left alignment says otherwise.
  if ((Flags & (FMT_HAS_WIDTH | FMT_ZERO_FILL | FMT_ALIGN_LEFT | FMT_HAS_PRECISION)) ==
      (FMT_HAS_WIDTH | FMT_ZERO_FILL)) {
    Precision = Piece->Width;
  }
  Text->Characters = reinterpret_cast<const UINT8 *>(First);
  Text->CharBytes = 1;
  Text->Count = Count;
  Text->Precision = Precision;
  Text->Prefix = Prefix;
  Text->Pad = '0';
}
