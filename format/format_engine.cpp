// The format engine: the walk over the format string (refusals, literal runs, line
// ends and conversions in format order, the terminator) and everything it writes, or
// counts in count-only mode. Every write goes through the body of FillChars and stops
// before End, but for a long one-byte text copied by words (a fast path), whose length
// is cut to the room before End first; the terminator may land at End. Kept in one file
// so that the per-character writes inline.
#include "format/format_internal.h"
#include "pei/mem.h"

namespace {

constexpr UINT32 DEBUG_MESSAGE_CHARACTERS = 255;
constexpr UINT32 COUNT_WITHOUT_BUFFER = 0xFFFFFFFF;
constexpr CHAR8 LINE_END_TEXT[] = "\r\n";
constexpr CHAR8 CARRIAGE_RETURN_TEXT[] = "\r";
constexpr CHAR8 EMPTY_TEXT[] = "";
constexpr UINT32 NO_PRECISION_BOUND = 0xFFFFFFFF;
// Texts at least this long go out a word at a time.
constexpr UINT32 WORD_COPY_MINIMUM = 16;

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

// Characters of a text before its NUL, no more than Most.
template <class CHAR>
UINT32 TextLength(const CHAR *Text, UINT32 Most) {
  UINT32 Count = 0;
  while (Count < Most && CharAt(Text + Count) != 0) {
    Count++;
  }
  return Count;
}

// Count characters of Text, one-byte read Step bytes apart (1 forwards, -1 backwards) or
// two-byte (Step 2), cut at End. One body for every text, so that it is not repeated
// for each direction and width: with the fast paths, one-byte text written into
// one-byte output is copied here; every other text goes out character by character as
// runs of one.
FORMAT_INLINE_FOR_SPEED VOID EmitCharacters(FORMAT_OUTPUT *Output, UINT32 Mode,
                                            const UINT8 *Text, UINT32 Count, INTN Step) {
  const UINT32 Room = Output->Limit - Output->Index;
  if (Count > Room) {
    Count = Room;
  }
  UINT8 *Position = Output->Position;
  if (!FMT_FAST_PATHS || (Mode & (FMT_COUNT_ONLY | FMT_WIDE_OUTPUT)) != 0 || Step == 2) {
    for (; Count != 0; Count--, Text += Step) {
      EmitRun(Output, Mode, 1,
              Step == 2 ? CharAt(reinterpret_cast<const CHAR16 *>(Text)) : *Text);
    }
    return;
  }
  Output->Index += Count;
  UINT8 *const End = Output->End;
  const UINTN From = reinterpret_cast<UINTN>(Text);
  const UINTN To = reinterpret_cast<UINTN>(Position);
  if (FMT_FAST_PATHS && Step == 1 && Count >= WORD_COPY_MINIMUM &&
      (From + Count <= To || To + Count <= From)) {
    // Count fits before End (it was cut to the room left): a long one-byte text is
    // copied a word at a time, unless it overlaps the output, which is copied in order.
    MemCopy(Position, Text, Count);
    Position += Count;
  } else {
    for (; Count != 0; Count--, Text += Step) {
      Position = FillRun(Position, End, 1, *Text, 1);
    }
  }
  Output->Position = Position;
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
    // With the fast paths, an unbounded one-byte text into a buffer is measured four
    // characters a round up to 1,000,001, when that cuts and fills it as its whole length
    // would: the buffer holds fewer characters, and the width is no more than that.
    const bool FastLength = FMT_FAST_PATHS && Most == NO_PRECISION_BOUND && !IsWide &&
                            Output->Limit < FMT_SIZE_LIMIT &&
                            Conversion->Width <= FMT_BOUNDED_LENGTH_MOST;
    if (!FMT_FAST_PATHS) {
      Conversion->Count = StepTextLength(String, IsWide ? 2 : 1, Most);
    } else {
      Conversion->Count =
          IsWide       ? TextLength(static_cast<const CHAR16 *>(Conversion->Text), Most)
          : FastLength ? BoundedAsciiLength(static_cast<const CHAR8 *>(Conversion->Text))
                       : TextLength(String, Most);
    }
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
  if (FMT_FAST_PATHS && GroupSize == 0) {
    EmitCharacters(Output, Mode, Text, Places, Step);
  } else {
    EmitPlaces(Output, Mode, Text, Places, Step, GroupSize, Conversion->GroupCounter);
  }
  if (Alignment == (FMT_HAS_WIDTH | FMT_ALIGN_LEFT)) {
    EmitRun(Output, Mode, WidthFill, ' ');
  }
}

inline bool EndsLiteralRun(UINT32 Character) {
  return Character <= '%' &&
         (Character == '%' || Character == '\n' || Character == '\r' || Character == 0);
}

// Emits the literal characters from the cursor up to the next "%", line end or NUL, or
// until the output is full, each as one character without fill, in one-byte format and
// output, writing (a fast path); returns the character under the cursor then.
UINT32 EmitLiterals(FORMAT_OUTPUT *Output, FORMAT_CURSOR *Cursor) {
  const UINT8 *Next = Cursor->Position;
  UINT8 *Position = Output->Position;
  UINT8 *const End = Output->End;
  UINT32 Character = *Next;
  while (!EndsLiteralRun(Character) && Position < End) {
    Position = FillRun(Position, End, 1, static_cast<UINT16>(Character), 1);
    Character = *++Next;
  }
  Output->Index += static_cast<UINT32>(Position - Output->Position);
  Output->Position = Position;
  Cursor->Position = Next;
  return Character;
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

  // With the fast paths, runs of literal characters of one-byte format and output are
  // copied as they stand; other literals are taken one at a time below.
  const bool CopiesLiterals =
      FMT_FAST_PATHS && (Mode & (FMT_WIDE_FORMAT | FMT_WIDE_OUTPUT | FMT_COUNT_ONLY)) == 0;
  UINT32 Character = FormatCharAt(&Cursor, Mode, 0);
  while (Character != 0 && Output.Index < Output.Limit) {
    const bool IsLiteral = !EndsLiteralRun(Character);
    if (IsLiteral && CopiesLiterals) {
      Character = EmitLiterals(&Output, &Cursor);
      continue;
    }
    // A literal is a one-character text without width or precision: without the fast
    // paths it goes out as the character alone. The fast builds reach this only in
    // two-byte and count-only modes and keep the text of one there: the extra branch
    // cost their one-byte long texts a fifth of their speed (bench_format).
    if (IsLiteral && !FMT_FAST_PATHS) {
      EmitRun(&Output, Mode, 1, Character);
      AdvanceFormat(&Cursor, Mode);
      Character = FormatCharAt(&Cursor, Mode, 0);
      continue;
    }
    FORMAT_CONVERSION Conversion = {Mode, 0, 1, 0, 0, 0, EMPTY_TEXT};
    if (IsLiteral) {
      SetCharacterText(&Conversion, Character, CharacterText);
    } else if (Character == '%') {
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
