// Seeds: volumes the image builder makes (both polarities, with and without an
// extension header, large files, checksummed data, pad files), one with its extension
// header offset beyond the volume, and the raw bytes of a built volume.
#include "tests/fuzz/support/seeds.h"
#include "tools/flash_image/flash_image.h"

namespace {
fuzz::Writer &File(fuzz::Writer &W, uint8_t Name, uint8_t Kind, size_t Bytes) {
  return W.U8(Name).U8(Kind).Blob(fuzz::Bytes(Bytes, static_cast<uint8_t>(0x30 + Name)));
}
}  // namespace

FUZZ_SEEDS(foundation_volume) {
  fuzz::SeedList Out;
  fuzz::Writer Plain;
  Plain.U8(1).U8(1).U8(3);
  File(Plain, 0, 1, 80);
  File(Plain, 1, 0x10, 33);
  File(Plain, 0, 2, 8);
  Out.emplace_back("built", Plain.U8(0).Data());
  fuzz::Writer Ext;
  Ext.U8(1).U8(2 | 4).U8(4);
  File(Ext, 2, 0x83, 40);  // a pad file
  File(Ext, 2, 0x60, 100);  // large
  File(Ext, 3, 0, 1);
  File(Ext, 0, 0x11, 200);
  Out.emplace_back("ext_header_large_pad", Ext.U8(0).Data());
  // The extension header offset (bytes 52-53 of the header) set to 0xFFF0, past the
  // 4 KB volume, with the header checksum made good again (0x84: two patches, then
  // the checksum).
  fuzz::Writer Past;
  Past.U8(1).U8(2).U8(1);
  File(Past, 0, 1, 16);
  Past.U8(0x84).U16(52).U8(0xF0).U16(53).U8(0xFF);
  Out.emplace_back("ext_header_past_volume", Past.Data());
  flash_image::Volume V;
  V.Length = 0x1000;
  V.Files.push_back(flash_image::RawFile(
      {0xC91C3C17, 0xFC74, 0x46E5, {0xBD, 0xBE, 0x6F, 0x48, 0x6A, 0x5A, 0x9F, 0x3C}}, fuzz::Bytes(64, 0x5A)));
  fuzz::Writer Raw;
  Raw.U8(0).Blob(flash_image::BuildVolume(V));
  Out.emplace_back("raw_volume", Raw.Data());
  return Out;
}
