// The reader of the format string: literal runs, line ends and directives (flags, width
// and precision up to the conversion character), each as one piece.
#include "format/format_internal.h"

namespace {

UINT32 Peek(const FORMAT_READER *Reader) { return CharAt(Reader->Position, Reader->CharBytes); }

VOID Advance(FORMAT_READER *Reader) { Reader->Position += Reader->CharBytes; }

bool IsDecimalDigit(UINT32 Character) { return Character >= '0' && Character <= '9'; }

bool EndsLiteralRun(UINT32 Character) {
  return Character == '%' || Character == '\n' || Character == '\r' || Character == 0;
}

// The flag characters, and the flag each sets.
constexpr CHAR8 FLAG_CHARACTERS[] = {'-', '+', ' ', ',', 'l', 'L', '.'};
constexpr UINT16 FLAGS_SET[] = {FMT_ALIGN_LEFT,   FMT_SHOW_PLUS, FMT_SHOW_BLANK,
                                FMT_GROUP_DIGITS, FMT_VALUE_64,  FMT_VALUE_64,
                                FMT_HAS_PRECISION};
static_assert(sizeof(FLAGS_SET) / sizeof(FLAGS_SET[0]) == sizeof(FLAG_CHARACTERS));

// The flag a flag character sets; 0 for any other character.
UINT32 FlagOf(UINT32 Character) {
  for (UINT32 Index = 0; Index < sizeof(FLAG_CHARACTERS); Index++) {
    if (Character == static_cast<UINT8>(FLAG_CHARACTERS[Index])) {
      return FLAGS_SET[Index];
    }
  }
  return 0;
}

// The decimal number under the reader, computed in 32 bits and wrapping; steps past it.
UINT32 ReadDecimal(FORMAT_READER *Reader) {
  UINT32 Value = 0;
  for (UINT32 Digit = Peek(Reader); IsDecimalDigit(Digit); Digit = Peek(Reader)) {
    Value = Value * 10 + (Digit - '0');
    Advance(Reader);
  }
  return Value;
}

// A width or precision of 2^31 or more (through "*" or wrapped digits) is held at
// 2^31 - 1: it still fills every buffer the engine accepts, and the fill arithmetic
// after it can neither go negative nor wrap.
VOID StoreField(FORMAT_PIECE *Piece, UINT32 Value) {
  if (Value > FMT_FIELD_LIMIT) {
    Value = FMT_FIELD_LIMIT;
  }
  if ((Piece->Flags & FMT_HAS_PRECISION) != 0) {
    Piece->Precision = Value;
  } else {
    Piece->Width = Value;
    Piece->Flags |= FMT_HAS_WIDTH;
  }
}

// Flags, width and precision after "%", up to the conversion character (or the NUL that
// ends the format), which is left under the reader and returned.
UINT32 ReadDirective(FORMAT_READER *Reader, FORMAT_PIECE *Piece, VA_LIST *Arguments) {
  for (;;) {
    const UINT32 Character = Peek(Reader);
    const UINT32 Flag = FlagOf(Character);
    UINT32 Field;
    if (Flag != 0) {
      Advance(Reader);
      Piece->Flags |= Flag;
      continue;
    }
    if (Character == '*') {
      Advance(Reader);
      Field = va_arg(*Arguments, UINT32);
    } else if (IsDecimalDigit(Character)) {
      // A "0" that starts the width also asks for zero fill.
      if (Character == '0' && (Piece->Flags & FMT_HAS_PRECISION) == 0) {
        Piece->Flags |= FMT_ZERO_FILL;
      }
      Field = ReadDecimal(Reader);
    } else {
      return Character;
    }
    StoreField(Piece, Field);
  }
}

// With the reader just past a "\n" or "\r": "\n", "\r\n" and "\n\r" are one line end
// "\r\n" (returned as "\n"), the second character of a pair used up; a "\r" alone stays.
UINT32 ReadLineEnd(FORMAT_READER *Reader, UINT32 First) {
  const UINT32 Second = First == '\n' ? '\r' : '\n';
  if (Peek(Reader) == Second) {
    Advance(Reader);
    return '\n';
  }
  return First;
}

}  // namespace

bool ReadPiece(FORMAT_READER *Reader, FORMAT_PIECE *Piece, VA_LIST *Arguments) {
  *Piece = FORMAT_PIECE{PIECE_LITERALS, Reader->Position, 0, 0, 0, 1};
  UINT32 Character = Peek(Reader);
  if (Character == 0) {
    return false;
  }
  if (!EndsLiteralRun(Character)) {
    for (; !EndsLiteralRun(Peek(Reader)); Advance(Reader)) {
      Piece->Length++;
    }
    return true;
  }
  if (Character == '%') {
    Advance(Reader);
    Character = ReadDirective(Reader, Piece, Arguments);
  }
  Piece->Conversion = Character;
  if (Character != 0) {
    Advance(Reader);
  }
  if (Character == '\n' || Character == '\r') {
    Piece->Conversion = ReadLineEnd(Reader, Character);
  }
  return true;
}
