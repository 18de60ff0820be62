// Pieces shared by the files of the format engine; nothing outside format/ uses them.
#pragma once

#include "format/format.h"

// Largest buffer size and format length the engine accepts, in characters.
constexpr UINT32 FMT_SIZE_LIMIT = 1000000;
// Bits a caller may pass; every other bit is cleared before each format character.
constexpr UINT32 FMT_CALLER_FLAGS = FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT | FMT_COUNT_ONLY;
// Characters in the engine's value buffer: digits, GUID, time or status text.
constexpr UINT32 FMT_VALUE_BUFFER_SIZE = 38;
// Digits of every radix: hexadecimal ones are upper case for x as well as X.
inline constexpr CHAR8 FMT_DIGIT_CHARACTERS[] = "0123456789ABCDEF";
// Decimal digits between two "," of a grouped number.
constexpr UINT32 DIGITS_PER_GROUP = 3;
// Widths and precisions are kept at or below this, so every fill length is a
// non-negative INT32 and adding the prefix place cannot wrap.
constexpr UINT32 FMT_FIELD_LIMIT = 0x7FFFFFFF;

// Where the output goes. Index counts the characters emitted; none is written or
// counted at or past Limit (End). Position and End are NULL in count-only mode. The
// width of the output characters and count-only mode are not kept here: the caller's
// flags (the mode) reach each emitter as a value, so that where every call passes the
// same flags (every call in the firmware passes 0) the emitters are compiled for that
// mode alone.
struct FORMAT_OUTPUT {
  UINT8 *Position;     // where the next character goes
  UINT8 *End;          // the last character slot, kept for the terminator
  UINT32 Index;
  UINT32 Limit;        // BufferSize - 1, or 0xFFFFFFFF when counting without a buffer
};

// Bytes per output character in a mode: 2 with FMT_WIDE_OUTPUT, else 1.
inline UINT32 OutputIncrement(UINT32 Mode) { return (Mode & FMT_WIDE_OUTPUT) != 0 ? 2 : 1; }

// The state of one conversion while it is read and assembled.
struct FORMAT_CONVERSION {
  UINT32 Flags;
  UINT32 Width;
  UINT32 Precision;
  CHAR8 Prefix;            // 0 when the number has none
  UINT32 GroupCounter;
  UINT32 Count;            // characters of the text; for numbers, its places
  const VOID *Text;        // one- or two-byte per FMT_WIDE_ARGUMENT; numbers: most
                           // significant digit, read backwards
};

// Characters of texts as numbers. A two-byte text (a two-byte format string, a %s
// argument) comes from the caller and need not lie at an even address, so its
// characters are copied out rather than loaded as CHAR16; the copy compiles to one
// 16-bit load.
inline UINT32 CharAt(const UINT8 *At) { return *At; }
inline UINT32 CharAt(const CHAR8 *At) { return static_cast<UINT8>(*At); }
inline UINT32 CharAt(const CHAR16 *At) {
  CHAR16 Character;
  __builtin_memcpy(&Character, At, sizeof(Character));
  return Character;
}

// The format string as the engine walks it. Its characters are one- or two-byte as the
// mode says (FormatStep); like the output's, that width is passed as the mode rather
// than kept here.
struct FORMAT_CURSOR {
  const UINT8 *Position;
};

// Bytes per format character in a mode: 2 with FMT_WIDE_FORMAT, else 1.
inline UINT32 FormatStep(UINT32 Mode) { return (Mode & FMT_WIDE_FORMAT) != 0 ? 2 : 1; }

// The character at At of a text of one-byte (Step 1) or two-byte (Step 2) characters.
inline UINT32 CharAtStep(const UINT8 *At, UINT32 Step) {
  return Step == 2 ? CharAt(reinterpret_cast<const CHAR16 *>(At)) : *At;
}

inline UINT32 FormatCharAt(const FORMAT_CURSOR *Cursor, UINT32 Mode, UINT32 Ahead) {
  const UINT32 Step = FormatStep(Mode);
  return CharAtStep(Cursor->Position + Ahead * Step, Step);
}

// Characters of a text of one- or two-byte characters (Step 1 or 2) before its NUL, no
// more than Most.
UINT32 StepTextLength(const UINT8 *Text, UINT32 Step, UINT32 Most);

// The engine's size limit and one character more: how far a bounded length reads.
constexpr UINT32 FMT_BOUNDED_LENGTH_MOST = FMT_SIZE_LIMIT + 1;

inline VOID AdvanceFormat(FORMAT_CURSOR *Cursor, UINT32 Mode) {
  Cursor->Position += FormatStep(Mode);
}

// Reads flags, width and precision after "%" (the cursor is on the "%"); leaves the
// cursor on the conversion character, or on the NUL that ends the format, and returns it.
UINT32 ReadDirective(FORMAT_CURSOR *Cursor, UINT32 Mode, FORMAT_CONVERSION *Conversion,
                     VA_LIST *Arguments);

// Takes the argument of a conversion character other than a number's (d, u, x, X, p), a
// line end or NUL, and points Conversion->Text at what it emits. CharacterText holds the
// text of one-character conversions; ValueBuffer the GUID, time or status text.
VOID TakeConversionText(UINT32 Character, FORMAT_CONVERSION *Conversion,
                        VA_LIST *Arguments, CHAR16 CharacterText[2],
                        CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE]);

// A one-character text of two-byte characters: CharacterText holds Character and a NUL.
VOID SetCharacterText(FORMAT_CONVERSION *Conversion, UINT32 Character,
                      CHAR16 CharacterText[2]);

// Everything of a d, u, x, X or p conversion before its output: takes the argument,
// writes its digits into ValueBuffer and sets prefix, count, precision and the
// digit-group counter.
VOID PrepareNumber(UINT32 Character, FORMAT_CONVERSION *Conversion, VA_LIST *Arguments,
                   CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE]);

// Texts of the firmware conversions, rendered into ValueBuffer (or a constant text).
const CHAR8 *GuidText(const EFI_GUID *Guid, CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE]);
const CHAR8 *TimeText(const EFI_TIME *Time, CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE]);
const CHAR8 *StatusText(EFI_STATUS Status, CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE]);

// The name of a status that has one, else NULL.
const CHAR8 *StatusName(EFI_STATUS Status);
