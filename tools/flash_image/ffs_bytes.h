// Byte rules the image readers and writers of this folder share: a section starts
// 4-aligned behind a 4-byte header with a 24-bit size, FFS checksums are 8-bit sums, and
// alignments are powers of two.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pei/fv_types.h"

namespace flash_image {

inline constexpr uint32_t SECTION_ALIGNMENT = 4;
inline constexpr uint32_t SECTION_HEADER = sizeof(EFI_COMMON_SECTION_HEADER);

inline uint32_t AlignUp(uint32_t Value, uint32_t To) { return (Value + To - 1) & ~(To - 1); }

inline uint32_t Size24(const uint8_t *At) { return At[0] | (At[1] << 8) | (At[2] << 16); }

inline uint8_t Sum8(const uint8_t *Bytes, size_t Count) {
  uint8_t Sum = 0;
  for (size_t I = 0; I < Count; I++) Sum = static_cast<uint8_t>(Sum + Bytes[I]);
  return Sum;
}

}  // namespace flash_image
