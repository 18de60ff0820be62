// Seeds: entry and core-entry lines with GUID texts in both cases, a store not set up,
// one partly and one fully filled, a count of 0xFF, BCD and non-BCD clocks, and texts
// cut at 254 characters.
#include "tests/fuzz/support/seeds.h"

namespace {

constexpr const char *GUID_TEXT = "[00112233-4455-6677-8899-AABBCCDDEEFF]";

// The 0x70-byte bank is indexed from 0x90, so the two bytes land at indexes 8 and 9; the rest
// keeps Fill.
fuzz::Bytes Store(uint8_t Valid, uint8_t Count, uint8_t Fill) {
  fuzz::Bytes Bank(0x70, Fill);
  Bank[0x98 - 0x90] = Valid;
  Bank[0x99 - 0x90] = Count;
  return Bank;
}

fuzz::Bytes LogInput(const fuzz::Bytes &Bank, fuzz::Bytes Clock, const std::vector<std::string> &Texts) {
  fuzz::Writer W;
  W.Put(Bank).Put(Clock);
  // One record per text: a byte 1, a 32-bit 0x40, then the text as a blob. The null_format seed
  // writes this layout by hand, with a leading 0.
  for (const std::string &T : Texts) W.U8(1).U32(0x40).Blob(T);
  return W.Data();
}

}  // namespace

FUZZ_SEEDS(debug_log) {
  const fuzz::Bytes Clock = {0x12, 0x31, 0x23, 0x59};
  const std::string Core = std::string("PEICORE.ENTRY(") + GUID_TEXT + ")";
  const std::string Entry = std::string("PlatformPei.Entry(") + GUID_TEXT + ")\n";
  fuzz::SeedList Out;
  Out.emplace_back("fresh_store", LogInput(Store(0, 0, 0x00), Clock, {Core, Entry, Core}));
  Out.emplace_back("history_filling", LogInput(Store(1, 1, 0x5A), Clock, {Core, Entry, Core, Core}));
  // 0xAA and 0xFF have digits above 9, so they are not BCD, while 0x99 and 0x77 are.
  Out.emplace_back("history_full", LogInput(Store(1, 0xFF, 0x3C), {0x99, 0xAA, 0x77, 0xFF},
                                        {Core, "peicore.entry([ffeeddcc-bbaa-9988-7766-554433221100])"}));
  // A space splits ".ENTRY(" in the second and third texts; the last keeps it whole but ends at
  // the parenthesis.
  Out.emplace_back("no_marker", LogInput(Store(1, 2, 0x11), Clock,
                                     {"Switch to recovery mode\n", "x. ENTRY(", "x.ENTRY (", "PeiCore .Entry("}));
  Out.emplace_back("no_guid_text", LogInput(Store(1, 0, 0x00), Clock,
                                        {"Foo.ENTRY([IsFvCorrupted] nothing)", "A.ENTRY([0011-]"}));
  // The well-formed GUID sits between a bracket too short for one and a bracket holding non-hex
  // letters.
  Out.emplace_back("bracket_pass_over",
                   LogInput(Store(1, 0, 0x00), Clock,
                        {std::string("Dxe.ENTRY([abc]") + GUID_TEXT + "[zz-not-hex-at-all-000000000000000000]"}));
  // 230 dashes and the 7-character marker make 237, so a cut at 254 leaves 17 of the 38 GUID_TEXT
  // characters and no closing bracket.
  Out.emplace_back("cut_at_254", LogInput(Store(1, 0, 0x00), Clock,
                                      {std::string(230, '-') + ".ENTRY(" + GUID_TEXT}));
  fuzz::Writer Null;
  Null.Put(Store(1, 0, 0)).Put(Clock).U8(0).U32(0).Blob(std::string());
  Out.emplace_back("null_format", Null.Data());
  return Out;
}
