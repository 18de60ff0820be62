// Seeds: layout files made by the flash-image builder's own table writer (three full
// records, short records, an empty table, a wrong signature, a table longer than its
// file, failing services) and foreign lists (honest, with a wrong stride, with a
// back-link that leads out of the HOB).
#include "tests/fuzz/support/seeds.h"
#include "tools/flash_image/rom_layout.h"

namespace {

fuzz::Bytes Layout(uint8_t Signature, uint32_t EntrySize, uint16_t Count, uint8_t Faults,
                   const std::vector<RomArea> &Areas, uint8_t Cut = 0) {
  flash_image::RomLayout L;
  L.EntrySize = EntrySize;
  L.Areas = Areas;
  const fuzz::Bytes Table = flash_image::RomLayoutTable(L);
  fuzz::Writer W;
  W.U8(0).U8(Signature).U32(0x12345678).U32(0xA5A5).U8(static_cast<uint8_t>(EntrySize))
      .U16(Count).U8(Faults).Blob(fuzz::Bytes(Table.begin() + 16, Table.end())).U8(Cut);
  return W.Data();
}

fuzz::Bytes Foreign(uint8_t Shape, const fuzz::Bytes &Data) {
  fuzz::Writer W;
  W.U8(1).U8(1).Blob(fuzz::Bytes(8, 0x77));
  W.U8(Shape).U16(static_cast<uint16_t>(Data.size())).Blob(Data);
  return W.Data();
}

}  // namespace

FUZZ_SEEDS(rom_area_list) {
  using flash_image::MakeRomArea;
  const std::vector<RomArea> Three = {MakeRomArea(0xFFC00000, ROM_AREA_VALIDATE_FV, 0x11),
                                      MakeRomArea(0xFFA00000, 0, 0x22),
                                      MakeRomArea(0xFE800000, ROM_AREA_VALIDATE_FV, 0x33)};
  fuzz::SeedList Out;
  Out.emplace_back("three_records", Layout(0, 40, 3, 0, Three));
  Out.emplace_back("short_records", Layout(0, 20, 3, 0, Three));
  Out.emplace_back("empty_table", Layout(0, 40, 0, 0, {}));
  Out.emplace_back("wrong_signature", Layout(250, 40, 3, 0, Three));
  Out.emplace_back("past_the_file", Layout(0, 40, 9, 0, Three, 255));
  Out.emplace_back("create_hob_fails", Layout(0, 40, 3, 0xE4, Three));
  Out.emplace_back("no_file", Layout(0, 40, 3, 0xE2, Three));
  fuzz::Bytes List(16 + 3 * 48, 0);
  List[8] = 48;
  for (uint32_t I = 0; I < 3; I++) List[16 + I * 48] = static_cast<uint8_t>(40 + 48 * I);
  Out.emplace_back("foreign_honest", Foreign(0, List));
  fuzz::Bytes Stride = List;
  Stride[8] = 96;
  Out.emplace_back("foreign_stride", Foreign(1, Stride));
  fuzz::Bytes Wild = List;
  Wild[16 + 48 + 3] = 0x40;  // the second slot's back-link leads 1 GB away
  Out.emplace_back("foreign_back_link", Foreign(1, Wild));
  return Out;
}
