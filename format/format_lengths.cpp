// Lengths of one- and two-byte strings, bounded so that a string without a terminator
// is read no further than the engine's size limit and one character beyond.
#include "format/format_internal.h"

UINT32 StepTextLength(const UINT8 *Text, UINT32 Step, UINT32 Most) {
  UINT32 Count = 0;
  while (Count < Most && CharAtStep(Text + Count * Step, Step) != 0) {
    Count++;
  }
  return Count;
}

namespace {
constexpr UINT32 TOO_LONG = FMT_BOUNDED_LENGTH_MOST;

// Looks at the characters in order and stops at the first NUL.
template <class CHAR>
UINT32 BoundedLength(const CHAR *String) {
  if (String == NULL) {
    return 0;
  }
  return StepTextLength(reinterpret_cast<const UINT8 *>(String), sizeof(CHAR), TOO_LONG);
}
}  // namespace

UINT32 BoundedAsciiLength(const CHAR8 *String) { return BoundedLength(String); }

UINT32 BoundedWideLength(const CHAR16 *String) { return BoundedLength(String); }
