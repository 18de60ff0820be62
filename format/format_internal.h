// Pieces shared by the files of the format engine; nothing outside format/ uses them.
// The engine is a reader of the format's pieces (format_reader), converters that turn
// one argument into a text (format_numbers, format_texts, format_firmware_texts) and one
// writer that owns the output (format_writer); format_engine walks them.
#pragma once

#include "format/format.h"
#include "pei/unaligned.h"

// Flags of one directive, set by its flag characters and conversion character.
constexpr UINT32 FMT_ALIGN_LEFT = 0x0001;     // "-": width fill after the text
constexpr UINT32 FMT_SHOW_PLUS = 0x0002;      // "+": "+" before numbers not negative
constexpr UINT32 FMT_SHOW_BLANK = 0x0004;     // " ": a blank there, unless "+" too
constexpr UINT32 FMT_GROUP_DIGITS = 0x0008;   // ",": "," between groups of three digits
constexpr UINT32 FMT_VALUE_64 = 0x0010;       // "l", "L": the number is 64 bits
constexpr UINT32 FMT_ZERO_FILL = 0x0020;      // "0" before the width; X and p
constexpr UINT32 FMT_HEX = 0x0080;            // x, X, p: radix 16
constexpr UINT32 FMT_HAS_WIDTH = 0x0200;      // a width given by digits or "*"
constexpr UINT32 FMT_HAS_PRECISION = 0x0800;  // ".": digits and "*" set the precision
constexpr UINT32 FMT_UNSIGNED = 0x4000;       // u: never negative

// Largest buffer size and format length the engine accepts, in characters.
constexpr UINT32 FMT_SIZE_LIMIT = 1000000;
// The size limit and one character more: how far a bounded length reads.
constexpr UINT32 FMT_BOUNDED_LENGTH_MOST = FMT_SIZE_LIMIT + 1;
// Characters in the engine's value buffer: digits, GUID, time or status text.
constexpr UINT32 FMT_VALUE_BUFFER_SIZE = 38;
// Digits of every radix: hexadecimal ones are upper case for x as well as X.
inline constexpr CHAR8 FMT_DIGIT_CHARACTERS[] = "0123456789ABCDEF";
// Widths and precisions are kept at or below this, so that every fill length is a
// non-negative INT32 and adding the prefix place cannot wrap.
constexpr UINT32 FMT_FIELD_LIMIT = 0x7FFFFFFF;

// The character at At of a text of CharBytes-byte characters (1 or 2). A two-byte text
// (a two-byte format, a %s argument) comes from the caller and may lie at an odd address.
inline UINT32 CharAt(const UINT8 *At, UINT32 CharBytes) {
  return CharBytes == 2 ? *reinterpret_cast<const UNALIGNED_UINT16 *>(At) : *At;
}
// Characters of a text of CharBytes-byte characters before its NUL, no more than Most.
UINT32 TextLength(const UINT8 *Text, UINT32 CharBytes, UINT32 Most);

// The format string as it is read: where, and the bytes of its characters (fixed for
// the call).
struct FORMAT_READER {
  const UINT8 *Position;
  UINT32 CharBytes;
};

// Conversion of a piece that is a run of literal characters; any other piece is a
// directive (a line end is one too, with no flags).
constexpr UINT32 PIECE_LITERALS = 0x10000;

// One piece of the format.
struct FORMAT_PIECE {
  // The conversion character: "\n" for a line end "\r\n", "\r" for a "\r" alone, 0 when
  // the format ends inside the directive, PIECE_LITERALS for a literal run.
  UINT32 Conversion;
  const UINT8 *Literals;  // a literal run: its first character and its length
  UINT32 Length;
  UINT32 Flags;
  UINT32 Width;
  UINT32 Precision;
};

// Reads the next piece and steps past it; FALSE at the end of the format. A "*" in a
// directive takes its value from Arguments.
bool ReadPiece(FORMAT_READER *Reader, FORMAT_PIECE *Piece, VA_LIST *Arguments);

// What one conversion emits, as the converters leave it for the writer: Prefix (a
// number's sign or blank, 0 for none) fills the first of Count places and the text the
// rest; Pad fills up to Precision places before them.
struct FORMAT_TEXT {
  const UINT8 *Characters;
  UINT32 CharBytes;
  UINT32 Count;
  UINT32 Precision;
  CHAR8 Prefix;
  CHAR8 Pad;
  CHAR16 Character[2];                  // the text of a one-character conversion
  CHAR8 Value[FMT_VALUE_BUFFER_SIZE];   // a number's digits, a GUID, time or status
};

// A value while it is converted. UINT64 is 8-aligned for the PI structures, which would
// make every frame holding one realign the stack; a value held on the stack needs only
// the 4-byte alignment of IA-32.
typedef unsigned long long NUMBER;
// Writes the digits of Value in Radix (10 or 16) so that they end just before End, most
// significant first: at least Least of them, zeros first, with a "," between groups of
// three when Grouped. Returns the first.
CHAR8 *WriteDigitsBefore(CHAR8 *End, NUMBER Value, UINT32 Radix, UINT32 Least, bool Grouped);

// The text of a directive, its argument taken from Arguments: Convert hands the numbers
// (d, u, x, X, p) to ConvertNumber and converts every other conversion character itself.
VOID Convert(const FORMAT_PIECE *Piece, VA_LIST *Arguments, FORMAT_TEXT *Text);
VOID ConvertNumber(const FORMAT_PIECE *Piece, VA_LIST *Arguments, FORMAT_TEXT *Text);
// Texts of the g, t and r conversions, rendered into Value (or a constant text).
const CHAR8 *GuidText(const EFI_GUID *Guid, CHAR8 Value[FMT_VALUE_BUFFER_SIZE]);
const CHAR8 *TimeText(const EFI_TIME *Time, CHAR8 Value[FMT_VALUE_BUFFER_SIZE]);
const CHAR8 *StatusText(EFI_STATUS Status, CHAR8 Value[FMT_VALUE_BUFFER_SIZE]);
// The name of a status that has one, else NULL.
const CHAR8 *StatusName(EFI_STATUS Status);

// The output: nothing is written or counted past Limit characters (the last slot, End,
// is kept for the terminator). Position and End are NULL in count-only mode. The
// character width and count-only mode are fixed when the writer is opened.
struct FORMAT_WRITER {
  UINT8 *Position;
  UINT8 *End;
  UINT32 Count;
  UINT32 Limit;
  UINT32 CharBytes;
  bool CountOnly;
};

VOID OpenWriter(FORMAT_WRITER *Writer, VOID *Buffer, UINT32 BufferSize, UINT32 Flags);
inline bool IsFull(const FORMAT_WRITER *Writer) { return Writer->Count == Writer->Limit; }
// Length copies of Character, cut at the limit.
VOID WriteRun(FORMAT_WRITER *Writer, UINT32 Length, UINT32 Character);
// Length characters of Text (CharBytes-byte), cut at the limit.
VOID WriteText(FORMAT_WRITER *Writer, const UINT8 *Text, UINT32 Length, UINT32 CharBytes);
// A converted text with its width fill (after it with FMT_ALIGN_LEFT) and precision pad.
VOID WriteField(FORMAT_WRITER *Writer, UINT32 Flags, UINT32 Width, const FORMAT_TEXT *Text);
// Writes the terminator (not in count-only mode); returns the characters before it.
UINT32 CloseWriter(FORMAT_WRITER *Writer);
