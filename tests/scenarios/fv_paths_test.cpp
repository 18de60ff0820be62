// End to end: the boot simulator's firmware volume options, run as `make run` runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "recovery/is_recovery_ppi.h"
#include "tools/boot_sim/options.h"
#include "tools/boot_sim/report.h"
#include "tools/flash_image/platform_image.h"

namespace {

// Message does double duty: null means that the volume check has to answer false and print
// nothing, while a text means that it answers true and is the last condition asked.
struct FvCase {
  const char *Name;
  std::vector<std::string> Arguments;
  UINT32 BootPath;
  const char *Message;  // the volume check's message in the report, or none
  std::vector<uint32_t> SignaturesRead;
  const char *Evidence;  // the volume check's line in the report
};
// GoogleTest finds this overload by argument type and prints the case name in failures in place of
// the raw bytes of the struct.
void PrintTo(const FvCase &Case, std::ostream *Out) { *Out << Case.Name; }

// This is the offset of the _FVH signature in a volume header, so the check of a volume at
// 0xFFF80000 reads address 0xFFF80028.
constexpr uint32_t SIGNATURE = 40;
// SignaturesRead shows where the check stops. It begins with FV_NETWORK and goes on to the marked
// areas in address order, ending at the first bad signature: a corrupt area therefore leaves two
// reads, and a corrupt FV_NETWORK one, even when an area is damaged as well.
const FvCase FV_CASES[] = {
    {"IntactVolumesAreAllChecked", {}, BOOT_PATH_NORMAL, nullptr,
     {flash_image::PLATFORM_FV_NETWORK + SIGNATURE, flash_image::PLATFORM_FV_MAIN + SIGNATURE,
      flash_image::PLATFORM_FV_RECOVERY + SIGNATURE, flash_image::PLATFORM_BFV + SIGNATURE},
     "  IsFvCorrupted           FALSE FV_NETWORK 0xFFF80000 _FVH; ROM area list HOB built; "
     "marked 0xFFF00000 _FVH, 0xFFFC0000 _FVH, 0xFFFF0000 _FVH\n"},
    {"CorruptNetworkRecovers", {"--corrupt-network"}, BOOT_PATH_RECOVERY,
     "  [IsFvCorrupted] FV_NETWORK corrupt detected!!\n",
     {flash_image::PLATFORM_FV_NETWORK + SIGNATURE},
     "  IsFvCorrupted           TRUE  FV_NETWORK 0xFFF80000 bad\n"},
    {"CorruptMarkedAreaRecovers", {"--corrupt-area"}, BOOT_PATH_RECOVERY,
     "  [IsFvCorrupted] FV-0xFFF00000 corrupt detected!!\n",
     {flash_image::PLATFORM_FV_NETWORK + SIGNATURE, flash_image::PLATFORM_FV_MAIN + SIGNATURE},
     "  IsFvCorrupted           TRUE  FV_NETWORK 0xFFF80000 _FVH; ROM area list HOB built; "
     "marked 0xFFF00000 bad\n"},
    {"NetworkIsReportedBeforeTheArea", {"--corrupt-area", "--corrupt-network", "--top-swap"},
     BOOT_PATH_RECOVERY, "  [IsFvCorrupted] FV_NETWORK corrupt detected!!\n",
     {flash_image::PLATFORM_FV_NETWORK + SIGNATURE},
     "  IsFvCorrupted           TRUE  FV_NETWORK 0xFFF80000 bad\n"},
};

class FvPaths : public testing::TestWithParam<FvCase> {};

TEST_P(FvPaths, VolumePathIsReachedAndShown) {
  const FvCase &Case = GetParam();
  boot_sim::Scenario S;
  std::ostringstream Err;
  // Fatal on purpose: the boot below makes sense only for options that parsed to Run.
  ASSERT_EQ(boot_sim::ParseArguments(Case.Arguments, S, Err), boot_sim::ParseResult::Run);
  const boot_sim::Boot B = boot_sim::RunBoot(S);
  EXPECT_EQ(B.BootPath, Case.BootPath);

  std::vector<uint32_t> Read;
  // Only memory accesses at or above the flash base are kept. The flash ends at the top of the
  // 32-bit address space, so no upper bound is needed. The addresses are compared in order, so a
  // repeated, additional or reordered read of the flash fails the case.
  for (const sim::Access &A : B.ServiceTrace) {
    if (A.Space == BusSpace::Memory && A.Address >= flash_image::PLATFORM_FLASH_BASE) {
      Read.push_back(A.Address);
    }
  }
  EXPECT_EQ(Read, Case.SignaturesRead);

  const std::string Text = boot_sim::Report(S, B);
  // Counting by the tag catches a second message from the check, which the search for the expected
  // text further down would not notice.
  const size_t Said = std::count_if(B.Messages.begin(), B.Messages.end(), [](const auto &M) {
    return M.find("[IsFvCorrupted]") != std::string::npos;
  });
  EXPECT_EQ(Said, Case.Message ? 1u : 0u);
  // The volume check answers second, after the hot key, with what it read.
  EXPECT_NE(Text.find(Case.Evidence), std::string::npos) << Text;
  const std::vector<boot_sim::ConditionAnswer> Answered = boot_sim::ConditionsAnswered(B);
  // The size is asserted first because entries 0 and 1 are indexed right after it.
  ASSERT_GE(Answered.size(), 2u) << Text;
  EXPECT_EQ(Answered[0].Name, "IsRecoveryHotKeyPressed");
  EXPECT_EQ(Answered[1].Name, "IsFvCorrupted");
  EXPECT_EQ(Answered[1].Answer, Case.Message != nullptr);
  if (Case.Message) {
    EXPECT_NE(Text.find(Case.Message), std::string::npos) << Text;
    // The conditions after it are not asked.
    EXPECT_EQ(Answered.size(), 2u) << Text;
  }
}

// The case names become part of the test names, so each has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, FvPaths, testing::ValuesIn(FV_CASES),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
