// The format engine's walk: the refusals, then each piece of the format in order, a
// literal run written as it stands and a directive converted and written as a field,
// until the format ends or the output is full; then the terminator.
#include "format/format_internal.h"

namespace {

constexpr UINT32 DEBUG_MESSAGE_CHARACTERS = 255;

bool IsRefused(const VOID *Buffer, UINT32 BufferSize, UINT32 Flags, const VOID *Format) {
  if (Format == NULL || BufferSize > FMT_SIZE_LIMIT) {
    return true;
  }
  if ((Flags & FMT_COUNT_ONLY) == 0 && (Buffer == NULL || BufferSize == 0)) {
    return true;
  }
  const UINT32 FormatLength =
      (Flags & FMT_WIDE_FORMAT) != 0
          ? BoundedWideLength(static_cast<const CHAR16 *>(Format))
          : BoundedAsciiLength(static_cast<const CHAR8 *>(Format));
  return FormatLength > FMT_SIZE_LIMIT;
}

VOID WriteConversion(FORMAT_WRITER *Writer, const FORMAT_PIECE *Piece, VA_LIST *Arguments) {
  FORMAT_TEXT Text;
  Convert(Piece, Arguments, &Text);
  WriteField(Writer, Piece->Flags, Piece->Width, &Text);
}

}  // namespace

UINT32 FormatToBuffer(VOID *Buffer, UINT32 BufferSize, UINT32 Flags, const VOID *Format,
                      VA_LIST Marker) {
  if (IsRefused(Buffer, BufferSize, Flags, Format)) {
    return 0;
  }
  FORMAT_WRITER Writer;
  OpenWriter(&Writer, Buffer, BufferSize, Flags);
  FORMAT_READER Reader = {static_cast<const UINT8 *>(Format),
                          (Flags & FMT_WIDE_FORMAT) != 0 ? 2u : 1u};
  VA_LIST Arguments;
  va_copy(Arguments, Marker);
  FORMAT_PIECE Piece;
  while (!IsFull(&Writer) && ReadPiece(&Reader, &Piece, &Arguments)) {
    if (Piece.Conversion == PIECE_LITERALS) {
      WriteText(&Writer, Piece.Literals, Piece.Length, Reader.CharBytes);
    } else {
      WriteConversion(&Writer, &Piece, &Arguments);
    }
  }
  va_end(Arguments);
  return CloseWriter(&Writer);
}

UINT32 FormatMessageV(CHAR8 *Buffer, const CHAR8 *Format, VA_LIST Marker) {
  return FormatToBuffer(Buffer, DEBUG_MESSAGE_CHARACTERS, 0, Format, Marker);
}

UINT32 FormatMessage(VOID *Buffer, UINT32 BufferSize, UINT32 Flags, const VOID *Format, ...) {
  VA_LIST Marker;
  va_start(Marker, Format);
  const UINT32 Length = FormatToBuffer(Buffer, BufferSize, Flags, Format, Marker);
  va_end(Marker);
  return Length;
}
