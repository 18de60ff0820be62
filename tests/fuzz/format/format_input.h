// How the format harness reads its sizes and argument values, shared with its seeds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace format_input {

constexpr size_t MAX_FORMAT = 512;
constexpr size_t MAX_STRING = 96;

// Mostly sizes up to 1023 characters; the selector 0xFF gives the limit itself, or one
// or two past it (rarely: a buffer of a million characters is slow to check).
inline uint32_t BufferSize(uint8_t Selector, uint16_t Raw) {
  if (Selector == 0xFF) return 1000000 + (Raw % 3);
  return Raw % 1024;
}

// A "*" argument: mostly below 512; rarely one at or above 2^31.
inline uint32_t StarValue(uint16_t Raw, uint16_t High) {
  if (Raw >= 0xFFF0) return 0x80000000u | High;
  return Raw % 512;
}

// A status argument: raw, a warning number, or around the error names.
inline uint32_t StatusValue(uint8_t Selector, uint32_t Raw) {
  switch (Selector & 3) {
    case 1: return Raw % 8;
    case 2: return 0x80000000u | (Raw % 36);
    default: return Raw;
  }
}

}  // namespace format_input
