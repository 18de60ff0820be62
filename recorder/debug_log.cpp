#include "recorder/debug_log.h"

#include <stdarg.h>

#include "format/format.h"
#include "platform/platform.h"
#include "recorder/boot_records.h"

namespace {

// FormatMessageV fills at most 255 bytes: 254 characters and the NUL.
constexpr UINT32 MESSAGE_BUFFER_SIZE = 256;

// Markers with their letters in lower case; letters match in either case, every other
// character exactly.
constexpr CHAR8 ENTRY_MARKER[] = ".entry(";
constexpr CHAR8 CORE_ENTRY_MARKER[] = "peicore.entry(";
constexpr UINT32 ENTRY_MARKER_LENGTH = sizeof(ENTRY_MARKER) - 1;
constexpr UINT32 CORE_ENTRY_MARKER_LENGTH = sizeof(CORE_ENTRY_MARKER) - 1;

// GUID text: "[" at i, "]" at i + 37, the 36 characters of 8-4-4-4-12 hex digits between.
constexpr CHAR8 GUID_TEXT_OPEN = '[';
constexpr CHAR8 GUID_TEXT_CLOSE = ']';
constexpr UINT32 GUID_TEXT_CLOSE_DISTANCE = 37;
constexpr CHAR8 GUID_TEXT_HYPHEN = '-';
constexpr UINT32 GUID_BYTES = 16;
constexpr UINT32 DIGEST_SUM = 4;
constexpr UINT32 DIGEST_LEADING_BYTES = 4;

constexpr CHAR8 ASCII_CASE_BIT = 0x20;

BOOLEAN MarkerCharacterMatches(CHAR8 MarkerCharacter, CHAR8 TextCharacter) {
  const CHAR8 Fold = MarkerCharacter >= 'a' && MarkerCharacter <= 'z' ? ASCII_CASE_BIT : 0;
  return (TextCharacter | Fold) == MarkerCharacter;
}

// TRUE when Marker starts at some position of the text. Comparisons stop at the first
// mismatch and never look at or past Text[Length], terminated or not. Positions count
// in 32 bits, so any Length is walked to its end.
BOOLEAN HasMarker(const CHAR8 *Text, UINT32 Length, const CHAR8 *Marker, UINT32 MarkerLength) {
  for (UINT32 Start = 0; Start < Length; Start++) {
    UINT32 Matched = 0;
    while (Matched < MarkerLength && Start + Matched < Length &&
           MarkerCharacterMatches(Marker[Matched], Text[Start + Matched])) {
      Matched++;
    }
    if (Matched == MarkerLength) {
      return TRUE;
    }
  }
  return FALSE;
}

// Position of the first "[" whose "]" lies 37 characters on inside the text, or Length.
UINT32 FindGuidText(const CHAR8 *Text, UINT32 Length) {
  for (UINT32 Open = 0; Open + GUID_TEXT_CLOSE_DISTANCE < Length; Open++) {
    if (Text[Open] == GUID_TEXT_OPEN && Text[Open + GUID_TEXT_CLOSE_DISTANCE] == GUID_TEXT_CLOSE) {
      return Open;
    }
  }
  return Length;
}

// One nibble at Position, read only when it lies before End (the closing bracket). A
// character that is not a hex digit, or a position at or past End, gives 0: each nibble
// starts from 0 rather than from whatever the previous conversion left.
UINT8 NibbleAt(const CHAR8 *Text, UINT32 Position, UINT32 End) {
  UINT8 Value = 0;
  if (Position < End) {
    HexDigitValue(Text[Position], &Value);
  }
  return Value;
}

}  // namespace

// Formats the message and hands it to the platform's debug text. A module-entry line
// becomes the current boot record (digest of its GUID text, RTC time); a PEI core entry
// first moves the record of the previous entry into the history.
BOOLEAN DebugLog(UINT32 ErrorLevel, const CHAR8 *Format, ...) {
  (VOID) ErrorLevel;
  if (Format == NULL) {
    return TRUE;
  }
  CHAR8 Text[MESSAGE_BUFFER_SIZE];
  VA_LIST Marker;
  va_start(Marker, Format);
  const UINT32 Length = FormatMessageV(Text, Format, Marker);
  va_end(Marker);
  PlatformDebugText(Text, Length);

  if (!HasEntryMarker(Text, Length)) {
    return FALSE;
  }
  if (HasCoreEntryMarker(Text, Length)) {
    ArchiveCurrentRecord();
  }
  UINT8 Digest[BOOT_RECORD_DIGEST_LENGTH];
  DigestGuidText(Text, Length, Digest);
  WriteCurrentDigest(Digest);
  RtcTime Time;
  ReadRtcTime(&Time);
  WriteCurrentTime(&Time);
  ClearEntryScratch();
  return TRUE;
}

BOOLEAN HasEntryMarker(const CHAR8 *Text, UINT32 Length) {
  return HasMarker(Text, Length, ENTRY_MARKER, ENTRY_MARKER_LENGTH);
}

BOOLEAN HasCoreEntryMarker(const CHAR8 *Text, UINT32 Length) {
  return HasMarker(Text, Length, CORE_ENTRY_MARKER, CORE_ENTRY_MARKER_LENGTH);
}

// Setting bit 5 takes 'A' to 'F', and no other character, onto 'a' to 'f'.
VOID HexDigitValue(CHAR8 Character, UINT8 *Value) {
  const UINT8 Decimal = static_cast<UINT8>(Character - '0');
  const UINT8 Letter = static_cast<UINT8>((Character | ASCII_CASE_BIT) - 'a');
  if (Decimal <= 9) {
    *Value = Decimal;
  } else if (Letter <= 'f' - 'a') {
    *Value = static_cast<UINT8>(Letter + 10);
  }
}

// Digest of the first bracketed GUID text: its first four bytes, then the sum of all 16
// modulo 256. A text without one gives an all-zero digest (nothing of it is read).
// Reading stops at the closing bracket, so stray hyphens cannot carry it further.
VOID DigestGuidText(const CHAR8 *Text, UINT32 Length, UINT8 Digest[5]) {
  for (UINT32 Byte = 0; Byte < BOOT_RECORD_DIGEST_LENGTH; Byte++) {
    Digest[Byte] = 0;
  }
  const UINT32 Open = FindGuidText(Text, Length);
  if (Open == Length) {
    return;
  }
  const UINT32 End = Open + GUID_TEXT_CLOSE_DISTANCE;
  UINT32 Position = Open + 1;
  UINT8 Byte = 0;
  // One nibble per character read, shifted into Byte: after the second of a pair it
  // holds the pair's byte, the first nibble high. A hyphen after a pair is stepped over.
  for (UINT32 Nibble = 0; Nibble < 2 * GUID_BYTES; Nibble++) {
    Byte = static_cast<UINT8>((Byte << 4) | NibbleAt(Text, Position++, End));
    if ((Nibble & 1) == 0) {
      continue;
    }
    const UINT32 Pair = Nibble / 2;
    Digest[DIGEST_SUM] = static_cast<UINT8>(Digest[DIGEST_SUM] + Byte);
    if (Pair < DIGEST_LEADING_BYTES) {
      Digest[Pair] = Byte;
    }
    if (Position < End && Text[Position] == GUID_TEXT_HYPHEN) {
      Position++;
    }
  }
}
