// Seeds: built images with a layout of several areas, extra files and a second volume,
// one damaged in a header, raw bytes, and a volume whose FvLength is all ones.
#include <algorithm>

#include "tests/fuzz/support/seeds.h"
#include "tools/flash_image/flash_image.h"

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
  // Its files are listed; the volume ends where the image ends, not at Offset + FvLength
  // (which wraps past 2^64 for a volume anywhere but at offset 0).
  flash_image::Volume Endless{.Length = 0x1000};
  Endless.Files.push_back(flash_image::RawFile({0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55}}, fuzz::Bytes(16, 0x42)));
  flash_image::Image Small(0x2000);
  Small.AddVolume(0x1000, Endless);
  fuzz::Bytes Bytes = Small.Data();
  std::fill_n(Bytes.begin() + 0x1000 + 32, 8, 0xFF);
  fuzz::Writer AllOnes;
  AllOnes.U8(0).Blob(Bytes);
  Out.emplace_back("fv_length_all_ones", AllOnes.Data());
  return Out;
}
