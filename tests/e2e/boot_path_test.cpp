// The module booted on the emulated q35 machine: the boot path it decides, the PPIs it
// installs and the progress codes it reports, as the image's report shows them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/scenario.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BootPath : public ::testing::Test {
 protected:
  void SetUp() override {
    Options = DefaultOptions();
    ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
  }
  QemuOptions Options;
};

TEST_F(BootPath, NothingTrueIsANormalBootWithOnlyTheIsRecoveryPpi) {
  const Boot B = RunBoot(Options);
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  ASSERT_TRUE(B.Report.Entry.has_value()) << B.Console;
  EXPECT_EQ(B.Report.Entry->Status, 0u);
  EXPECT_THAT(B.Report.Entry->Installed, ElementsAre(IS_RECOVERY_PPI));
  ASSERT_EQ(B.Report.Calls.size(), 1u) << B.Console;
  EXPECT_EQ(B.Report.Calls[0].Status, 0u);
  EXPECT_EQ(B.Report.Calls[0].BootPath, 0u);
  EXPECT_THAT(B.Report.Calls[0].Installed, IsEmpty());
  EXPECT_THAT(B.Report.Calls[0].StatusCodes, IsEmpty());
  // The module's own messages reach the debug console, in order.
  ASSERT_FALSE(B.Report.Messages.empty()) << B.Console;
  EXPECT_EQ(B.Report.Messages.front(), "Install IsRecovery PPI: Success");
}

TEST_F(BootPath, MediaCapsuleVariableMeansFlashUpdateOnEveryCall) {
  Options.Files["opt/isr/variables"] = std::string(MEDIA_CAPSULE_VARIABLE) + " 8\n" +
                                       LAST_BOOT_VARIABLE + " 16\n";
  Options.Files["opt/isr/calls"] = "2";
  const Boot B = RunBoot(Options);
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  ASSERT_EQ(B.Report.Calls.size(), 2u) << B.Console;
  for (const CallReport &Call : B.Report.Calls) {
    EXPECT_EQ(Call.BootPath, 2u);
    EXPECT_THAT(Call.Installed, ElementsAre(FLASH_UPDATE_PPI_1, FLASH_UPDATE_PPI_2));
    EXPECT_THAT(Call.StatusCodes, IsEmpty());
  }
  EXPECT_EQ(std::count(B.Report.Messages.begin(), B.Report.Messages.end(),
                       "Switch to flash update mode"),
            2);
}

}  // namespace
}  // namespace e2e
