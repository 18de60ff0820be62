// The format engine's walk over the format string and the assembly of each
// conversion's output. Every write goes through FillChars and stops before End; the
// terminator may land at End.
#include "format/format_internal.h"

namespace {

constexpr UINT32 DEBUG_MESSAGE_CHARACTERS = 255;
constexpr UINT32 COUNT_WITHOUT_BUFFER = 0xFFFFFFFF;
constexpr CHAR8 LINE_END_TEXT[] = "\r\n";
constexpr CHAR8 CARRIAGE_RETURN_TEXT[] = "\r";
constexpr CHAR8 EMPTY_TEXT[] = "";

inline UINT8 *OutputAt(const FORMAT_OUTPUT *Output, UINT32 Index) {
  return Output->Buffer + Index * Output->Increment;
}

// Writes, or in count-only mode counts, Length copies of Character, cut at End.
inline VOID EmitRun(FORMAT_OUTPUT *Output, UINT32 Length, UINT32 Character) {
  const UINT32 Room = Output->Limit - Output->Index;
  if (Length > Room) {
    Length = Room;
  }
  if (Output->Buffer != NULL) {
    FillChars(OutputAt(Output, Output->Index), OutputAt(Output, Output->Limit),
              static_cast<INT32>(Length), static_cast<UINT16>(Character), Output->Increment);
  }
  Output->Index += Length;
}

inline UINT32 TextCharAt(const FORMAT_CONVERSION *Conversion, UINT32 Index) {
  if ((Conversion->Flags & FMT_WIDE_ARGUMENT) != 0) {
    return static_cast<const CHAR16 *>(Conversion->Text)[Index];
  }
  return static_cast<const UINT8 *>(Conversion->Text)[Index];
}

// Characters of a text before its NUL, no more than the precision when one is given.
UINT32 TextLength(const FORMAT_CONVERSION *Conversion) {
  const UINT32 Most =
      (Conversion->Flags & FMT_HAS_PRECISION) != 0 ? Conversion->Precision : COUNT_WITHOUT_BUFFER;
  UINT32 Count = 0;
  while (Count < Most && TextCharAt(Conversion, Count) != 0) {
    Count++;
  }
  return Count;
}

VOID EmitText(FORMAT_OUTPUT *Output, const FORMAT_CONVERSION *Conversion) {
  for (UINT32 Index = 0; Index < Conversion->Count && Output->Index < Output->Limit; Index++) {
    EmitRun(Output, 1, TextCharAt(Conversion, Index));
  }
}

// The places of a number after its prefix: digits from the most significant down (read
// backwards to the NUL before them), with a "," after each full group but the last.
VOID EmitDigits(FORMAT_OUTPUT *Output, const FORMAT_CONVERSION *Conversion) {
  const CHAR8 *Digit = static_cast<const CHAR8 *>(Conversion->Text);
  UINT32 Places = Conversion->Count - (Conversion->Prefix != 0 ? 1 : 0);
  UINT32 GroupCounter = Conversion->GroupCounter;
  while (Places != 0 && *Digit != 0 && Output->Index < Output->Limit) {
    EmitRun(Output, 1, static_cast<UINT8>(*Digit--));
    Places--;
    if ((Conversion->Flags & FMT_GROUP_DIGITS) != 0 && ++GroupCounter == 3) {
      GroupCounter = 0;
      if (Places != 0) {
        EmitRun(Output, 1, ',');
        Places--;
      }
    }
  }
}

inline UINT32 Excess(UINT32 Larger, UINT32 Smaller) {
  return Larger > Smaller ? Larger - Smaller : 0;
}

// Width fill, then prefix and zeros (numbers) or blanks (texts) up to the precision,
// then the text, then width fill when aligned left.
VOID EmitConversion(FORMAT_OUTPUT *Output, FORMAT_CONVERSION *Conversion) {
  const bool IsNumber = (Conversion->Flags & FMT_DIGITS_REVERSED) != 0;
  if (!IsNumber) {
    Conversion->Count = TextLength(Conversion);
  }
  if (Conversion->Precision < Conversion->Count) {
    Conversion->Precision = Conversion->Count;
  }
  const UINT32 WidthFill = Excess(Conversion->Width, Conversion->Precision);
  const UINT32 PrecisionFill = Conversion->Precision - Conversion->Count;
  const UINT32 Alignment = Conversion->Flags & (FMT_HAS_WIDTH | FMT_ALIGN_LEFT);
  if (Alignment == FMT_HAS_WIDTH) {
    EmitRun(Output, WidthFill, ' ');
  }
  if (IsNumber) {
    if (Conversion->Prefix != 0) {
      EmitRun(Output, 1, static_cast<UINT8>(Conversion->Prefix));
    }
    EmitRun(Output, PrecisionFill, '0');
    EmitDigits(Output, Conversion);
  } else {
    EmitRun(Output, PrecisionFill, ' ');
    EmitText(Output, Conversion);
  }
  if (Alignment == (FMT_HAS_WIDTH | FMT_ALIGN_LEFT)) {
    EmitRun(Output, WidthFill, ' ');
  }
}

// The line end for the "\n" or "\r" under the cursor: "\n", "\r\n" and "\n\r" become
// "\r\n", a "\r" alone stays. Uses up the second character of a pair.
VOID TakeLineEnd(FORMAT_CURSOR *Cursor, UINT32 Character, FORMAT_CONVERSION *Conversion) {
  const UINT32 Next = FormatCharAt(Cursor, 1);
  Conversion->Text = LINE_END_TEXT;
  if (Character == '\n') {
    if (Next == '\r') {
      AdvanceFormat(Cursor);
    }
  } else if (Next == '\n') {
    AdvanceFormat(Cursor);
  } else {
    Conversion->Text = CARRIAGE_RETURN_TEXT;
  }
}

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

}  // namespace

// Any Increment but 2 is taken as 1: one-byte characters.
UINT8 *FillChars(UINT8 *Buffer, UINT8 *End, INT32 Length, UINT16 Character, UINT32 Increment) {
  const INTN Step = Increment == 2 ? 2 : 1;
  for (; Length > 0 && End - Buffer >= Step; Length--) {
    Buffer[0] = static_cast<UINT8>(Character);
    if (Step == 2) {
      Buffer[1] = static_cast<UINT8>(Character >> 8);
    }
    Buffer += Step;
  }
  return Buffer;
}

UINT32 FormatToBuffer(VOID *Buffer, UINT32 BufferSize, UINT32 Flags, const VOID *Format,
                      VA_LIST Marker) {
  if (IsRefused(Buffer, BufferSize, Flags, Format)) {
    return 0;
  }
  FORMAT_OUTPUT Output;
  Output.Increment = (Flags & FMT_WIDE_OUTPUT) != 0 ? 2 : 1;
  Output.Index = 0;
  if ((Flags & FMT_COUNT_ONLY) != 0) {
    Output.Buffer = NULL;
    // Without a buffer the count saturates instead of wrapping.
    Output.Limit = BufferSize != 0 ? BufferSize - 1 : COUNT_WITHOUT_BUFFER;
  } else {
    Output.Buffer = static_cast<UINT8 *>(Buffer);
    Output.Limit = BufferSize - 1;
  }
  FORMAT_CURSOR Cursor = {static_cast<const UINT8 *>(Format),
                          (Flags & FMT_WIDE_FORMAT) != 0 ? 2u : 1u};
  VA_LIST Arguments;
  va_copy(Arguments, Marker);
  CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE];
  CHAR16 CharacterText[2];

  UINT32 Character = FormatCharAt(&Cursor, 0);
  while (Character != 0 && Output.Index < Output.Limit) {
    if (Character != '%' && Character != '\n' && Character != '\r') {
      EmitRun(&Output, 1, Character);  // a literal: one character, no fill
    } else {
      FORMAT_CONVERSION Conversion = {Flags & FMT_CALLER_FLAGS, 0, 1, 0, 0, 0, EMPTY_TEXT};
      if (Character == '%') {
        Character = ReadConversionSpecification(&Cursor, &Conversion, &Arguments);
        if (Character == 0) {
          Conversion.Precision = 0;  // the format ends inside the specification
        } else if (Character != '\n' && Character != '\r') {
          TakeConversionText(Character, &Conversion, &Arguments, CharacterText, ValueBuffer);
        }
      }
      if (Character == '\n' || Character == '\r') {
        TakeLineEnd(&Cursor, Character, &Conversion);
      }
      EmitConversion(&Output, &Conversion);
    }
    if (Character != 0) {
      AdvanceFormat(&Cursor);
      Character = FormatCharAt(&Cursor, 0);
    }
  }
  va_end(Arguments);

  if (Output.Buffer != NULL) {
    FillChars(OutputAt(&Output, Output.Index), OutputAt(&Output, Output.Limit + 1), 1, 0,
              Output.Increment);
  }
  return Output.Index;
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
