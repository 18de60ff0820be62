// The writer: every character the engine emits, one or two bytes wide, written or only
// counted, cut at the buffer's last slot, which is kept for the terminator.
#include "format/format_internal.h"

namespace {
// Without a buffer, a count-only call's count saturates instead of wrapping.
constexpr UINT32 COUNT_WITHOUT_BUFFER = 0xFFFFFFFF;

UINT32 Excess(UINT32 Larger, UINT32 Smaller) { return Larger > Smaller ? Larger - Smaller : 0; }
}  // namespace

UINT8 *FillChars(UINT8 *Buffer, UINT8 *End, INT32 Length, UINT16 Character, UINT32 Increment) {
  // Any Increment but 2 is taken as 1: one-byte characters.
  const INTN Bytes = Increment == 2 ? 2 : 1;
  for (; Length > 0 && End - Buffer >= Bytes; Length--) {
    Buffer[0] = static_cast<UINT8>(Character);
    if (Bytes == 2) {
      Buffer[1] = static_cast<UINT8>(Character >> 8);
    }
    Buffer += Bytes;
  }
  return Buffer;
}

VOID OpenWriter(FORMAT_WRITER *Writer, VOID *Buffer, UINT32 BufferSize, UINT32 Flags) {
  Writer->CharBytes = (Flags & FMT_WIDE_OUTPUT) != 0 ? 2 : 1;
  Writer->CountOnly = (Flags & FMT_COUNT_ONLY) != 0;
  Writer->Count = 0;
  // A size of 0 is refused unless counting.
  Writer->Limit = BufferSize != 0 ? BufferSize - 1 : COUNT_WITHOUT_BUFFER;
  Writer->Position = NULL;
  Writer->End = NULL;
  if (!Writer->CountOnly) {
    Writer->Position = static_cast<UINT8 *>(Buffer);
    Writer->End = Writer->Position + Writer->Limit * Writer->CharBytes;
  }
}

VOID WriteRun(FORMAT_WRITER *Writer, UINT32 Length, UINT32 Character) {
  if (Length > Writer->Limit - Writer->Count) {
    Length = Writer->Limit - Writer->Count;
  }
  if (!Writer->CountOnly) {
    Writer->Position = FillChars(Writer->Position, Writer->End, static_cast<INT32>(Length),
                                 static_cast<UINT16>(Character), Writer->CharBytes);
  }
  Writer->Count += Length;
}

VOID WriteText(FORMAT_WRITER *Writer, const UINT8 *Text, UINT32 Length, UINT32 CharBytes) {
  if (Length > Writer->Limit - Writer->Count) {
    Length = Writer->Limit - Writer->Count;
  }
  for (; Length != 0; Length--, Text += CharBytes) {
    WriteRun(Writer, 1, CharAt(Text, CharBytes));
  }
}

// Width fill, the prefix, pad up to the precision, the text, then width fill when
// aligned left.
VOID WriteField(FORMAT_WRITER *Writer, UINT32 Flags, UINT32 Width, const FORMAT_TEXT *Text) {
  const UINT32 Precision = Text->Precision > Text->Count ? Text->Precision : Text->Count;
  const UINT32 WidthFill = Excess(Width, Precision);
  const UINT32 Alignment = Flags & (FMT_HAS_WIDTH | FMT_ALIGN_LEFT);
  if (Alignment == FMT_HAS_WIDTH) {
    WriteRun(Writer, WidthFill, ' ');
  }
  UINT32 TextPlaces = Text->Count;
  if (Text->Prefix != 0) {
    WriteRun(Writer, 1, static_cast<UINT8>(Text->Prefix));
    TextPlaces--;
  }
  WriteRun(Writer, Precision - Text->Count, static_cast<UINT8>(Text->Pad));
  WriteText(Writer, Text->Characters, TextPlaces, Text->CharBytes);
  if (Alignment == (FMT_HAS_WIDTH | FMT_ALIGN_LEFT)) {
    WriteRun(Writer, WidthFill, ' ');
  }
}

UINT32 CloseWriter(FORMAT_WRITER *Writer) {
  if (!Writer->CountOnly) {
    FillChars(Writer->Position, Writer->End + Writer->CharBytes, 1, 0, Writer->CharBytes);
  }
  return Writer->Count;
}
