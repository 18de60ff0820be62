// Whole SPI parts: the regions of the flash descriptor as an independent reader (ifdtool
// of coreboot-utils) reads them, each malformed record named with its offset, and the
// module's volume check on the part as the board runs it, FREG1 holding the BIOS
// region's base.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/image_tools/descriptor_image.h"
#include "tests/support/run_isr.h"
#include "tools/flash_image/flash_image.h"
#include "tools/image_tools/check.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/inspect.h"
#include "tools/image_tools/sweep.h"

namespace {

using descriptor_image::Build;
using descriptor_image::PARTS;
using descriptor_image::Part;

struct Theirs {
  std::string Name;
  uint32_t Base, Limit;
  bool Unused;
};

// `ifdtool -p adl -d` (the 15-bit region fields of current parts): its region lines.
std::map<uint32_t, Theirs> Ifdtool(const descriptor_image::Bytes &Image) {
  char Dir[] = "/tmp/isr-ifd-XXXXXX";
  EXPECT_NE(mkdtemp(Dir), nullptr);
  const std::string Path = std::string(Dir) + "/part.bin";
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char *>(Image.data()), Image.size());
  const std::string Said = tool::RunShell("ifdtool -p adl -d " + Path + " 2>&1").Output;
  std::filesystem::remove_all(Dir);
  std::map<uint32_t, Theirs> Regions;
  const std::regex Line(R"(Flash Region (\d+) \(([^)]*)\): ([0-9a-f]{8}) - ([0-9a-f]{8}) *(\(unused\))?)");
  for (std::sregex_iterator M(Said.begin(), Said.end(), Line), End; M != End; ++M) {
    Regions[std::stoul((*M)[1])] = {(*M)[2], static_cast<uint32_t>(std::stoul((*M)[3], nullptr, 16)),
                                    static_cast<uint32_t>(std::stoul((*M)[4], nullptr, 16)), (*M)[5].matched};
  }
  EXPECT_FALSE(Regions.empty()) << "ifdtool printed no regions (is coreboot-utils installed?): " << Said;
  return Regions;
}

TEST(Descriptor, RegionsAgreeWithIfdtool) {
  for (const Part &P : PARTS) {
    SCOPED_TRACE(P.Name);
    const descriptor_image::Bytes Image = Build(P);
    const image_tools::Inspection I = image_tools::Inspect(Image);
    EXPECT_TRUE(I.Problems.empty()) << I.Problems[0].Text;
    ASSERT_TRUE(I.Descriptor.has_value());
    const std::map<uint32_t, Theirs> Read = Ifdtool(Image);
    for (uint32_t N = 0; N < P.Count; N++) {
      SCOPED_TRACE(N);
      ASSERT_TRUE(Read.count(N));
      const auto Ours = std::find_if(I.Descriptor->Regions.begin(), I.Descriptor->Regions.end(),
                                     [&](const image_tools::FlashRegion &R) { return R.Index == N; });
      EXPECT_EQ(Ours == I.Descriptor->Regions.end(), Read.at(N).Unused);
      if (Ours == I.Descriptor->Regions.end()) continue;
      EXPECT_EQ(Ours->Name, Read.at(N).Name);
      EXPECT_EQ(Ours->Base, Read.at(N).Base);
      EXPECT_EQ(Ours->Limit, Read.at(N).Limit);
    }
    // Volumes are those of the BIOS region, nothing of the descriptor or the ME.
    ASSERT_EQ(I.Volumes.size(), 2u);
    EXPECT_EQ(I.Volumes[0].Offset, P.Size - 0x40000);
    EXPECT_EQ(I.BootVolume(), 1u);
    const image_tools::CheckResult R = image_tools::RunCheck(Image, {.FvNetwork = 0xFFFE0000});
    EXPECT_FALSE(R.Recovery);
    EXPECT_TRUE(R.ListBuilt);
  }
}

// One fault each in the 16 MB part's descriptor, named at the record (or map) that holds it.
TEST(Descriptor, MalformedRecordsAreNamedWithTheirOffset) {
  struct Case {
    const char *Name;
    uint32_t At;
    uint32_t Value;
    const char *Says;
  };
  const Case CASES[] = {
      {"limit below base", 0x4C, 0x00010002, "at 0x4C: FLREG3 (GbE) at 0x4C: limit 0x1FFF is below its base 0x2000"},
      {"overlapping regions", 0x48, 0x0F000003,
       "at 0x48: FLREG2 (Intel ME) at 0x48: 0x3000 to 0xF00FFF overlaps FLREG1 (BIOS) at 0x44, 0xF00000 to 0xFFFFFF"},
      {"past the part", 0x44, 0x1FFF0F00, "at 0x44: FLREG1 (BIOS) at 0x44: 0xF00000 to 0x1FFFFFF runs past the part's"},
      {"records past the descriptor", 0x14, 0x07FF0003, "at 0x14: flash map FLMAP0 0x07FF0003 at 0x14: 8 region records at FRBA 0xFF0"},
      {"no BIOS region", 0x44, descriptor_image::UNUSED_RECORD, "at 0x44: the descriptor gives no BIOS region"},
  };
  for (const Case &C : CASES) {
    SCOPED_TRACE(C.Name);
    descriptor_image::Bytes Image = Build(PARTS[1]);
    descriptor_image::Put32(Image, C.At, C.Value);
    const image_tools::Inspection I = image_tools::Inspect(Image);
    ASSERT_FALSE(I.Problems.empty());
    EXPECT_EQ(I.Problems[0].Offset, C.At);
    try {
      image_tools::RunCheck(Image, {.FvNetwork = 0xFFFE0000});
      ADD_FAILURE() << "the check ran on a malformed descriptor";
    } catch (const image_tools::InputError &E) {
      EXPECT_NE(std::string(E.what()).find(C.Says), std::string::npos) << E.what();
    }
  }
  // Sound, but with the BIOS region short of the part's end: the part cannot be mapped.
  descriptor_image::Bytes Short = Build(PARTS[1]);
  descriptor_image::Put32(Short, 0x44, 0x0EFF0E00);  // BIOS 0xE00000 to 0xEFFFFF
  descriptor_image::Put32(Short, 0x50, 0x0FFF0F00);  // Platform Data above it
  EXPECT_TRUE(image_tools::Inspect(Short).Problems.empty());
  try {
    image_tools::RunCheck(Short, {.FvNetwork = 0xFFFE0000});
    ADD_FAILURE() << "the check ran on a part it cannot map";
  } catch (const image_tools::InputError &E) {
    EXPECT_NE(std::string(E.what()).find("the BIOS region ends at 0xEFFFFF, not at the part's last byte"),
              std::string::npos)
        << E.what();
  }
}

// FV_NETWORK below the 16 MB window of a 16 MB part: the module reads it through the SPI
// controller at the BIOS region's base less its distance below 0xFF000000, here flash
// 0x700028 in the Platform Data region, as the board does. The tools' old default, the
// whole part as the BIOS region, read 0x7800028, past the part.
TEST(Descriptor, VolumeBelowTheWindowGivesTheBoardsVerdict) {
  descriptor_image::Bytes Image = Build(PARTS[1]);
  flash_image::Image Network(0x10000);
  Network.AddVolume(0, flash_image::Volume{});
  std::copy(Network.Data().begin(), Network.Data().end(), Image.begin() + 0x700000);

  const image_tools::CheckResult Board = image_tools::RunCheck(Image, {.FvNetwork = 0xFE800000});
  EXPECT_FALSE(Board.Recovery);
  ASSERT_EQ(Board.Reads.size(), 2u);
  EXPECT_TRUE(Board.Reads[0].Spi);
  EXPECT_EQ(Board.Reads[0].Address, 0x700028u);
  EXPECT_TRUE(Board.Reads[0].Valid());

  const image_tools::CheckResult Whole = image_tools::RunCheck(Image, {.FvNetwork = 0xFE800000, .BiosBase = 0});
  EXPECT_TRUE(Whole.Recovery);
  EXPECT_EQ(Whole.Reads.at(0).Address, 0x7800028u);

  // The sweep damages FV_NETWORK where the module read it.
  const image_tools::SweepResult S = image_tools::Sweep(Image, {.FvNetwork = 0xFE800000});
  ASSERT_FALSE(S.Rows.empty());
  EXPECT_EQ(S.Rows[0].Target.Label, "FV_NETWORK");
  EXPECT_EQ(S.Rows[0].Offset, 0x700028u);
  EXPECT_TRUE(S.Rows[0].Result.Recovery);
}

}  // namespace
