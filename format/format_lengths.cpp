// Lengths of one- and two-byte texts; the bounded ones read a string without a
// terminator no further than the engine's size limit and one character beyond.
#include "format/format_internal.h"

UINT32 TextLength(const UINT8 *Text, UINT32 CharBytes, UINT32 Most) {
  UINT32 Count = 0;
  while (Count < Most && CharAt(Text + Count * CharBytes, CharBytes) != 0) {
    Count++;
  }
  return Count;
}

UINT32 BoundedAsciiLength(const CHAR8 *String) {
  return String == NULL ? 0
                        : TextLength(reinterpret_cast<const UINT8 *>(String), 1,
                                     FMT_BOUNDED_LENGTH_MOST);
}

UINT32 BoundedWideLength(const CHAR16 *String) {
  return String == NULL ? 0
                        : TextLength(reinterpret_cast<const UINT8 *>(String), 2,
                                     FMT_BOUNDED_LENGTH_MOST);
}
