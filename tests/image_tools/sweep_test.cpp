// The damage sweep of the emulated machine's image: which damage the module catches and
// which it cannot see. The same table is booted on QEMU by the end-to-end suite.
#include "tools/image_tools/sweep.h"

#include <gtest/gtest.h>

#include "tests/support/emu_artifacts.h"

namespace {

using image_tools::Damage;
using image_tools::TargetKind;

struct Expected {
  const char *Label;
  uint32_t Address;
  Damage What;
  bool Recovery;
  bool ListBuilt;
};

// FV_NETWORK, the six areas the layout file names (FV_NETWORK again, FV_MAIN and
// FV_RECOVERY marked, FV_DATA unmarked, the marked boot volume, the code inside its
// Volume Top File), the layout file.
const Expected EXPECTED_ROWS[] = {
    {"FV_NETWORK", 0xFFF00000, Damage::SignatureByte, true, false},
    {"FV_NETWORK", 0xFFF00000, Damage::HeaderErased, true, false},
    {"area 0 FV_NETWORK", 0xFFF00000, Damage::SignatureByte, true, false},
    {"area 0 FV_NETWORK", 0xFFF00000, Damage::HeaderErased, true, false},
    {"area 1 FV_MAIN", 0xFFF10000, Damage::SignatureByte, true, true},
    {"area 1 FV_MAIN", 0xFFF10000, Damage::HeaderErased, true, true},
    {"area 2 FV_RECOVERY", 0xFFF20000, Damage::SignatureByte, true, true},
    {"area 2 FV_RECOVERY", 0xFFF20000, Damage::HeaderErased, true, true},
    {"area 3 FV_DATA", 0xFFF30000, Damage::SignatureByte, false, true},
    {"area 3 FV_DATA", 0xFFF30000, Damage::HeaderErased, false, true},
    {"area 4 FV_BOOT", 0xFFFE0000, Damage::SignatureByte, false, false},
    {"area 4 FV_BOOT", 0xFFFE0000, Damage::HeaderErased, false, false},
    {"area 5 CODE", 0xFFFF0000, Damage::SignatureByte, false, true},
    {"area 5 CODE", 0xFFFF0000, Damage::HeaderErased, false, true},
    {"ROM layout file", 0xFFFE0048, Damage::LayoutSignature, false, false},
    {"ROM layout file", 0xFFFE0048, Damage::LayoutEntryCount, false, false},
};

TEST(Sweep, EmulatorImageTable) {
  const std::vector<uint8_t> Image = emu::ReadArtifact("isr_emu.rom");
  ASSERT_FALSE(Image.empty()) << "the flash image has not been built";
  const image_tools::SweepResult S = image_tools::Sweep(Image, {.FvNetwork = 0xFFF00000});
  EXPECT_FALSE(S.Undamaged.Recovery);
  EXPECT_TRUE(S.Skipped.empty());
  ASSERT_EQ(S.Rows.size(), std::size(EXPECTED_ROWS));
  for (size_t I = 0; I < std::size(EXPECTED_ROWS); I++) {
    const image_tools::SweepRow &Row = S.Rows[I];
    SCOPED_TRACE(Row.Target.Label + " " + image_tools::DamageName(Row.What));
    EXPECT_EQ(Row.Target.Label, EXPECTED_ROWS[I].Label);
    EXPECT_EQ(Row.Target.Address, EXPECTED_ROWS[I].Address);
    EXPECT_EQ(Row.What, EXPECTED_ROWS[I].What);
    EXPECT_EQ(Row.Result.Recovery, EXPECTED_ROWS[I].Recovery);
    EXPECT_EQ(Row.Result.ListBuilt, EXPECTED_ROWS[I].ListBuilt);
  }
  // Damage to the boot volume or the layout file costs the list, so the marked areas
  // go unchecked: only FV_NETWORK was read.
  EXPECT_EQ(S.Rows[10].Result.Reads.size(), 1u);
  EXPECT_EQ(S.Rows[15].Result.Reads.size(), 1u);
}

}  // namespace
