// Seeds: a raw bank with a full history, a text dump, the emulated image's lines, and
// module-written banks after core and module entries.
#include <cstdio>

#include "tests/fuzz/support/seeds.h"

FUZZ_SEEDS(cmos_decode) {
  fuzz::SeedList Out;
  fuzz::Bytes Bank(256, 0);
  Bank[0x98] = 1;
  Bank[0x99] = 3;
  for (unsigned I = 0xA0; I < 0xC0; I++) Bank[I] = static_cast<uint8_t>(I * 7);
  Out.emplace_back("raw_full", fuzz::Writer().U8(1).Put(Bank).Data());
  Out.emplace_back("text", fuzz::Writer().U8(0).Blob(std::string("98: 01 03\na0: 00 11 22 33 f8 0c fd fb\n")).Data());
  Out.emplace_back("emu_lines", fuzz::Writer().U8(0).Blob(std::string("EMU: cmos 98 01\nEMU: cmos 99 00\n")).Data());
  // Field tools' hex dumps: hexdump -C with a folded run, nvramtool -x, and isr boot's
  // report in text and JSON.
  std::string Hexdump = "00000000  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n*\n";
  Hexdump += "00000090  00 00 00 00 00 00 00 00  01 03 00 00 00 00 00 00  |................|\n*\n00000100\n";
  Out.emplace_back("hexdump", fuzz::Writer().U8(0).Blob(Hexdump).Data());
  std::string Nvram;
  for (unsigned Line = 0; Line < 16; Line++) {
    char Text[80];
    std::snprintf(Text, sizeof(Text), "%04x | 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 | ................\n", Line * 16);
    Nvram += Text;
  }
  Out.emplace_back("nvramtool", fuzz::Writer().U8(0).Blob(Nvram).Data());
  Out.emplace_back("report", fuzz::Writer().U8(0).Blob(std::string("CMOS boot record bytes changed:\n  0xA0: 0x00 -> 0xA8\n")).Data());
  Out.emplace_back("report_json", fuzz::Writer().U8(0).Blob(std::string(
      "{\"entry\": {\"cmos_changed\": [{\"index\": 160, \"before\": 0, \"after\": 168}]}}")).Data());
  fuzz::Writer Trip;
  Trip.U8(2).Put(fuzz::Bytes(0x70, 0));
  const fuzz::Bytes Guid = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  Trip.U8(1).Put(Guid).U8(11).U8(30).U8(23).U8(59);
  Trip.U8(0).Put(Guid).U8(5).U8(14).U8(12).U8(30);
  Trip.U8(1).Put(Guid).U8(0).U8(0).U8(0).U8(0);
  Out.emplace_back("module_written", Trip.Data());
  return Out;
}
