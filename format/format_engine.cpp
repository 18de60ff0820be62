// The format engine: the walk over the format string (refusals, literals, line ends and
// conversions in format order, the terminator) and everything it writes, or counts in
// count-only mode. Every write goes through the body of FillChars and stops before End;
// the terminator may land at End.
#include "format/format_internal.h"

namespace {

constexpr UINT32 DEBUG_MESSAGE_CHARACTERS = 255;
constexpr UINT32 COUNT_WITHOUT_BUFFER = 0xFFFFFFFF;
constexpr CHAR8 LINE_END_TEXT[] = "\r\n";
constexpr CHAR8 CARRIAGE_RETURN_TEXT[] = "\r";
constexpr CHAR8 EMPTY_TEXT[] = "";
constexpr UINT32 NO_PRECISION_BOUND = 0xFFFFFFFF;

// The body of FillChars, inlined into each emitter so that a known Increment folds.
// Any Increment but 2 is taken as 1: one-byte characters.
inline __attribute__((always_inline)) UINT8 *FillRun(UINT8 *Buffer, UINT8 *End,
                                                     INT32 Length, UINT16 Character,
                                                     UINT32 Increment) {
  if (Increment == 2) {
    for (; Length > 0 && End - Buffer >= 2; Length--) {
      Buffer[0] = static_cast<UINT8>(Character);
      Buffer[1] = static_cast<UINT8>(Character >> 8);
      Buffer += 2;
    }
    return Buffer;
  }
  for (; Length > 0 && Buffer < End; Length--) {
    *Buffer++ = static_cast<UINT8>(Character);
  }
  return Buffer;
}

// Writes, or in count-only mode counts, Length copies of Character, cut at End.
inline VOID EmitRun(FORMAT_OUTPUT *Output, UINT32 Mode, UINT32 Length, UINT32 Character) {
  const UINT32 Room = Output->Limit - Output->Index;
  if (Length > Room) {
    Length = Room;
  }
  if ((Mode & FMT_COUNT_ONLY) == 0 && Length != 0) {
    Output->Position = FillRun(Output->Position, Output->End, static_cast<INT32>(Length),
                               static_cast<UINT16>(Character), OutputIncrement(Mode));
  }
  Output->Index += Length;
}


// Places characters of Text read Step bytes apart (-1 for a number's digits, stored the
// other way round; 1 or 2 for one- or two-byte text), each as a run of one, with a ","
// after every GroupSize of them but the last (GroupSize 0: none), GroupCounter counting
// the places of the first group already taken. Stops once the output is full, and at a
// NUL, which no measured text or stored number has before its end.
VOID EmitPlaces(FORMAT_OUTPUT *Output, UINT32 Mode, const UINT8 *Text, UINT32 Places,
                INTN Step, UINT32 GroupSize, UINT32 GroupCounter) {
  while (Places != 0 && Output->Index < Output->Limit) {
    const UINT32 Character = CharAtStep(Text, static_cast<UINT32>(Step));
    if (Character == 0) {
      return;
    }
    EmitRun(Output, Mode, 1, Character);
    Text += Step;
    Places--;
    if (++GroupCounter == GroupSize) {
      GroupCounter = 0;
      if (Places != 0) {
        EmitRun(Output, Mode, 1, ',');
        Places--;
      }
    }
  }
}

inline UINT32 Excess(UINT32 Larger, UINT32 Smaller) {
  return Larger > Smaller ? Larger - Smaller : 0;
}

// Width fill, then the prefix and zeros (numbers) or blanks (texts) up to the
// precision, then the text, then width fill when aligned left.
VOID EmitConversion(FORMAT_OUTPUT *Output, UINT32 Mode, FORMAT_CONVERSION *Conversion) {
  const bool IsNumber = (Conversion->Flags & FMT_DIGITS_REVERSED) != 0;
  const bool IsWide = (Conversion->Flags & FMT_WIDE_ARGUMENT) != 0;
  if (!IsNumber) {
    const UINT32 Most = (Conversion->Flags & FMT_HAS_PRECISION) != 0 ? Conversion->Precision
                                                                     : NO_PRECISION_BOUND;
    const UINT8 *String = static_cast<const UINT8 *>(Conversion->Text);
    Conversion->Count = StepTextLength(String, IsWide ? 2 : 1, Most);
  }
  if (Conversion->Precision < Conversion->Count) {
    Conversion->Precision = Conversion->Count;
  }
  const UINT32 WidthFill = Excess(Conversion->Width, Conversion->Precision);
  const UINT32 PrecisionFill = Conversion->Precision - Conversion->Count;
  const UINT32 Alignment = Conversion->Flags & (FMT_HAS_WIDTH | FMT_ALIGN_LEFT);
  if (Alignment == FMT_HAS_WIDTH) {
    EmitRun(Output, Mode, WidthFill, ' ');
  }
  // What follows the fill: a number's digits, read backwards and grouped as its flags
  // say, or the text.
  const UINT8 *Text = static_cast<const UINT8 *>(Conversion->Text);
  UINT32 Places = Conversion->Count;
  INTN Step = IsWide ? 2 : 1;
  UINT32 GroupSize = 0;
  if (IsNumber) {
    if (Conversion->Prefix != 0) {
      EmitRun(Output, Mode, 1, static_cast<UINT8>(Conversion->Prefix));
      Places--;
    }
    EmitRun(Output, Mode, PrecisionFill, '0');
    Step = -1;
    // A group size of 0 is never reached: no ",".
    GroupSize = (Conversion->Flags & FMT_GROUP_DIGITS) != 0 ? DIGITS_PER_GROUP : 0;
  } else {
    EmitRun(Output, Mode, PrecisionFill, ' ');
  }
  EmitPlaces(Output, Mode, Text, Places, Step, GroupSize, Conversion->GroupCounter);
  if (Alignment == (FMT_HAS_WIDTH | FMT_ALIGN_LEFT)) {
    EmitRun(Output, Mode, WidthFill, ' ');
  }
}

inline bool EndsLiteralRun(UINT32 Character) {
  return Character <= '%' &&
         (Character == '%' || Character == '\n' || Character == '\r' || Character == 0);
}

// The line end for the "\n" or "\r" under the cursor: "\n", "\r\n" and "\n\r" become
// "\r\n", a "\r" alone stays. Uses up the second character of a pair.
VOID TakeLineEnd(FORMAT_CURSOR *Cursor, UINT32 Mode, UINT32 Character,
                 FORMAT_CONVERSION *Conversion) {
  const UINT32 Next = FormatCharAt(Cursor, Mode, 1);
  Conversion->Text = LINE_END_TEXT;
  if (Character == '\n') {
    if (Next == '\r') {
      AdvanceFormat(Cursor, Mode);
    }
  } else if (Next == '\n') {
    AdvanceFormat(Cursor, Mode);
  } else {
    Conversion->Text = CARRIAGE_RETURN_TEXT;
  }
}

inline bool IsNumberConversion(UINT32 Character) {
  return Character == 'x' || Character == 'd' || Character == 'X' || Character == 'u' ||
         Character == 'p';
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

UINT8 *FillChars(UINT8 *Buffer, UINT8 *End, INT32 Length, UINT16 Character, UINT32 Increment) {
  return FillRun(Buffer, End, Length, Character, Increment);
}


UINT32 FormatToBuffer(VOID *Buffer, UINT32 BufferSize, UINT32 Flags, const VOID *Format,
                      VA_LIST Marker) {
  if (IsRefused(Buffer, BufferSize, Flags, Format)) {
    return 0;
  }
  // The caller's flags, passed by value to every emitter.
  const UINT32 Mode = Flags & FMT_CALLER_FLAGS;
  const UINT32 Increment = OutputIncrement(Mode);
  FORMAT_OUTPUT Output;
  Output.Index = 0;
  if ((Mode & FMT_COUNT_ONLY) != 0) {
    Output.Position = NULL;
    Output.End = NULL;
    // Without a buffer the count saturates instead of wrapping.
    Output.Limit = BufferSize != 0 ? BufferSize - 1 : COUNT_WITHOUT_BUFFER;
  } else {
    Output.Position = static_cast<UINT8 *>(Buffer);
    Output.Limit = BufferSize - 1;
    Output.End = Output.Position + Output.Limit * Increment;
  }
  FORMAT_CURSOR Cursor = {static_cast<const UINT8 *>(Format)};
  VA_LIST Arguments;
  va_copy(Arguments, Marker);
  CHAR8 ValueBuffer[FMT_VALUE_BUFFER_SIZE];
  CHAR16 CharacterText[2];

  UINT32 Character = FormatCharAt(&Cursor, Mode, 0);
  while (Character != 0 && Output.Index < Output.Limit) {
    const bool IsLiteral = !EndsLiteralRun(Character);
    // A literal is a one-character text without width or precision: it goes out as the
    // character alone.
    if (IsLiteral) {
      EmitRun(&Output, Mode, 1, Character);
      AdvanceFormat(&Cursor, Mode);
      Character = FormatCharAt(&Cursor, Mode, 0);
      continue;
    }
    FORMAT_CONVERSION Conversion = {Mode, 0, 1, 0, 0, 0, EMPTY_TEXT};
    if (Character == '%') {
      Character = ReadDirective(&Cursor, Mode, &Conversion, &Arguments);
      if (Character == 0) {
        Conversion.Precision = 0;  // the format ends inside the directive
      } else if (IsNumberConversion(Character)) {
        PrepareNumber(Character, &Conversion, &Arguments, ValueBuffer);
      } else if (Character != '\n' && Character != '\r') {
        TakeConversionText(Character, &Conversion, &Arguments, CharacterText, ValueBuffer);
      }
    }
    if (Character == '\n' || Character == '\r') {
      TakeLineEnd(&Cursor, Mode, Character, &Conversion);
    }
    EmitConversion(&Output, Mode, &Conversion);
    if (Character != 0) {
      AdvanceFormat(&Cursor, Mode);
      Character = FormatCharAt(&Cursor, Mode, 0);
    }
  }
  va_end(Arguments);

  if ((Mode & FMT_COUNT_ONLY) == 0) {
    FillRun(Output.Position, Output.End + Increment, 1, 0, Increment);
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
