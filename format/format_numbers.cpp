// Numbers of the d, u, x, X and p conversions: the argument, its digits, its prefix and
// the places it fills. 64-bit values are divided by 32-bit halves: the target link has
// no helpers for 64-bit division.
#include "format/format_internal.h"

namespace {


// The value of a number while it is converted. UINT64 is 8-aligned for the PI structures,
// which would make every frame holding one realign the stack; a value held on the
// stack needs only the 4-byte alignment of IA-32.
typedef unsigned long long NUMBER;

// Divides High:Low by Divisor, high half first, and returns the remainder. The high
// half's remainder and the low half form a dividend of up to 36 bits, taken in two
// 16-bit steps so that every division stays within 32 bits.
inline UINT32 DivideByHalves(UINT32 *High, UINT32 *Low, UINT32 Divisor) {
  UINT32 Remainder = *High % Divisor;
  *High /= Divisor;
  const UINT32 Upper = (Remainder << 16) | (*Low >> 16);
  Remainder = Upper % Divisor;
  const UINT32 Lower = (Remainder << 16) | (*Low & 0xFFFF);
  *Low = ((Upper / Divisor) << 16) | (Lower / Divisor);
  return Lower % Divisor;
}

// One digit loop for both radixes: radix 16 divides like 10 (a build for speed inlines
// it with the radix known, so 16 still divides by shifting there). Stores a NUL, then
// the digits least significant first; returns the most significant.
CHAR8 *StoreDigits(CHAR8 *Buffer, UINT32 Radix, NUMBER Value) {
  UINT32 High = static_cast<UINT32>(Value >> 32);
  UINT32 Low = static_cast<UINT32>(Value);
  CHAR8 *Digit = Buffer;
  *Digit = 0;
  while (High != 0) {
    *++Digit = FMT_DIGIT_CHARACTERS[DivideByHalves(&High, &Low, Radix)];
  }
  // With the high half at zero each step is a division of the low half alone.
  do {
    *++Digit = FMT_DIGIT_CHARACTERS[Low % Radix];
    Low /= Radix;
  } while (Low != 0);
  return Digit;
}

// The argument of a number conversion, widened to 64 bits as its conversion says.
NUMBER TakeNumber(UINT32 Character, UINT32 Flags, VA_LIST *Arguments) {
  if ((Flags & FMT_VALUE_64) != 0) {
    return va_arg(*Arguments, unsigned long long);
  }
  const UINT32 Value = va_arg(*Arguments, UINT32);
  if (Character == 'd') {
    return static_cast<NUMBER>(static_cast<INT64>(static_cast<INT32>(Value)));
  }
  return Value;
}

}  // namespace

// Any radix other than 16 is taken as 10, so no value of Radix can divide by 0 or fail
// to end.
CHAR8 *ValueToDigits(CHAR8 *Buffer, UINT32 Radix, UINT64 Value) {
  return StoreDigits(Buffer, Radix == 16 ? 16 : 10, Value);
}

VOID PrepareNumber(UINT32 Character, FORMAT_CONVERSION *Conversion, VA_LIST *Arguments,
                   CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE]) {
  UINT32 Flags = Conversion->Flags;
  if (Character == 'u') {
    Flags = (Flags | FMT_UNSIGNED) & ~FMT_SHOW_PLUS;
  } else if (Character == 'x') {
    Flags |= FMT_HEX;
  } else if (Character == 'X') {
    Flags |= FMT_HEX | FMT_ZERO_FILL;
  } else if (Character == 'p') {
    Flags = (Flags & ~(FMT_SHOW_PLUS | FMT_SHOW_BLANK | FMT_VALUE_64)) | FMT_HEX | FMT_ZERO_FILL;
  }
  NUMBER Value = TakeNumber(Character, Flags, Arguments);

  CHAR8 Prefix = 0;
  if ((Flags & FMT_SHOW_PLUS) != 0) {
    Prefix = '+';
  } else if ((Flags & FMT_SHOW_BLANK) != 0) {
    Prefix = ' ';
  }
  if ((Flags & FMT_HEX) != 0) {
    Flags &= ~FMT_GROUP_DIGITS;
  } else {
    if ((Flags & FMT_GROUP_DIGITS) != 0) {
      Flags &= ~FMT_ZERO_FILL;
      Conversion->Precision = 1;
    }
    if ((Flags & FMT_UNSIGNED) == 0 && (Value >> 63) != 0) {
      Prefix = '-';
      Value = 0 - Value;
    }
  }

  // Each call with its radix known, for a build that inlines it.
  CHAR8 *MostSignificant = (Flags & FMT_HEX) != 0 ? StoreDigits(ValueBuffer, 16, Value)
                                                  : StoreDigits(ValueBuffer, 10, Value);
  const UINT32 Digits = static_cast<UINT32>(MostSignificant - ValueBuffer);
  UINT32 Count = Digits;
  if (Value == 0 && Conversion->Precision == 0) {
    Count = 0;
  }
  if ((Flags & FMT_GROUP_DIGITS) != 0 && Count != 0) {
    Count += (Count - 1) / DIGITS_PER_GROUP;
    Conversion->GroupCounter = (DIGITS_PER_GROUP - Digits % DIGITS_PER_GROUP) % DIGITS_PER_GROUP;
  }
  if (Prefix != 0) {
    Count++;
    Conversion->Precision++;
  }
  if ((Flags & (FMT_HAS_WIDTH | FMT_ZERO_FILL | FMT_ALIGN_LEFT | FMT_HAS_PRECISION)) ==
      (FMT_HAS_WIDTH | FMT_ZERO_FILL)) {
    Conversion->Precision = Conversion->Width;
  }
  Conversion->Flags = Flags | FMT_DIGITS_REVERSED;
  Conversion->Prefix = Prefix;
  Conversion->Count = Count;
  Conversion->Text = MostSignificant;
}
