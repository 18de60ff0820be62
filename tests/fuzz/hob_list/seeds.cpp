// Seeds: an empty list, one GUID HOB, same-named HOBs among others, a full area, and
// creations of 0 bytes, of the largest length and one past it.
#include "tests/fuzz/support/seeds.h"

namespace {
fuzz::Writer &Hob(fuzz::Writer &W, uint8_t Type, uint16_t Length, uint8_t Name) {
  W.U8(Type).U16(Length).U8(Name).Put(fuzz::Bytes(16, 0x11));
  return W;
}
fuzz::Writer &Create(fuzz::Writer &W, uint8_t Name, uint8_t Selector, uint32_t Length) {
  return W.U8(Name).U8(Selector).U32(Length).U8(0);
}
}  // namespace

FUZZ_SEEDS(hob_list) {
  fuzz::SeedList Out;
  fuzz::Writer Empty;
  Create(Empty.U8(0), 0, 0, 0);
  Out.emplace_back("empty", Empty.Data());
  fuzz::Writer Mixed;
  Mixed.U8(6);
  Hob(Mixed, 2, 48, 0);
  Hob(Mixed, 0, 32, 0);
  Hob(Mixed, 0, 40, 2);
  Hob(Mixed, 5, 24, 1);
  Hob(Mixed, 0, 64, 0);
  Hob(Mixed, 0, 24, 3);
  Create(Mixed, 1, 0, 16);
  Create(Mixed, 0, 0, 0);
  Out.emplace_back("same_names", Mixed.Data());
  fuzz::Writer Full;
  Full.U8(23);
  for (int I = 0; I < 23; I++) Hob(Full, 0, 0x1F8, static_cast<uint8_t>(I));
  Create(Full, 0, 0, 0x100);
  Create(Full, 0, 210, 8);   // 0xFFE0: the largest data length
  Create(Full, 0, 210, 9);   // one past it
  Out.emplace_back("full_area", Full.Data());
  return Out;
}
