// Lengths of one- and two-byte strings, bounded so that a string without a terminator
// is read no further than the engine's size limit and one character beyond.
#include "format/format_internal.h"

namespace {
constexpr UINT32 TOO_LONG = FMT_SIZE_LIMIT + 1;

template <class CHAR>
UINT32 BoundedLength(const CHAR *String) {
  if (String == NULL) {
    return 0;
  }
  for (UINT32 Index = 0; Index < TOO_LONG; Index++) {
    if (String[Index] == 0) {
      return Index;
    }
  }
  return TOO_LONG;
}
}  // namespace

UINT32 BoundedAsciiLength(const CHAR8 *String) { return BoundedLength(String); }

UINT32 BoundedWideLength(const CHAR16 *String) { return BoundedLength(String); }
