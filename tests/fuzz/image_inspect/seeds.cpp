// Seeds: built images with a layout of several areas, extra files and a second volume,
// one damaged in a header, and raw bytes.
#include "tests/fuzz/support/seeds.h"

FUZZ_SEEDS(image_inspect) {
  fuzz::SeedList Out;
  fuzz::Writer Full;
  Full.U8(1).U8(3);
  Full.U32(0xFFFFC000).U8(0x08).U32(0xFFFFA000).U8(0x08).U32(0xFFFF8000).U8(0x01);
  Full.U8(2).U8(0).Blob(fuzz::Bytes(100, 0x11)).U8(1).Blob(fuzz::Bytes(7, 0x22)).U8(1).U8(0);
  Out.emplace_back("built", Full.Data());
  fuzz::Writer Damaged;
  Damaged.U8(1).U8(1).U32(0xFFFFC000).U8(0x08).U8(0).U8(0).U8(2).U16(0x4000 + 32).U8(0xFF).U16(0x4000 + 0x48 + 20).U8(0);
  Out.emplace_back("damaged_header", Damaged.Data());
  fuzz::Writer Raw;
  Raw.U8(0).Blob(fuzz::Bytes(64, 0xFF));
  Out.emplace_back("raw_erased", Raw.Data());
  return Out;
}
