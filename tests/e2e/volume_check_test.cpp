// Firmware volume integrity on the emulated machine: a volume header damaged in the
// flash image itself sends the boot into recovery when the module checks that volume
// (FV_NETWORK through its PCD, or an area the ROM layout file marks), and not otherwise.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "firmware/emu/emu_layout.h"
#include "tests/e2e/scenario.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t SIGNATURE_OFFSET = 40;

struct DamageCase {
  const char *Name;
  uint32_t VolumeBase;
  uint32_t BootPath;
  const char *Message;  // expected among the module's messages, compared ignoring case
};

const DamageCase DAMAGE_CASES[] = {
    {"FV_NETWORK", EMU_FV_NETWORK_BASE, 1, "[IsFvCorrupted] FV_NETWORK corrupt detected!!"},
    {"marked FV_MAIN", EMU_FV_MAIN_BASE, 1, "[IsFvCorrupted] FV-0xFFF10000 corrupt detected!!"},
    {"marked FV_RECOVERY", EMU_FV_RECOVERY_BASE, 1,
     "[IsFvCorrupted] FV-0xFFF20000 corrupt detected!!"},
    {"unmarked FV_DATA", EMU_FV_DATA_BASE, 0, nullptr},
};

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
  return Text;
}

bool HasMessage(const BootReport &Report, const std::string &Text) {
  return std::any_of(Report.Messages.begin(), Report.Messages.end(),
                     [&](const std::string &M) { return Lower(M) == Lower(Text); });
}

TEST(VolumeCheck, DamagedSignatureIsRecoveryOnlyWhereTheModuleChecks) {
  for (const DamageCase &Case : DAMAGE_CASES) {
    SCOPED_TRACE(Case.Name);
    QemuOptions Options = DefaultOptions();
    ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
    Options.Image[Case.VolumeBase - EMU_FLASH_BASE + SIGNATURE_OFFSET] ^= 0xFF;
    // A readable LastBoot keeps the keyboard out of it.
    Options.Files["opt/isr/variables"] = std::string(LAST_BOOT_VARIABLE) + " 16";
    const Boot B = RunBoot(Options);
    ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
    ASSERT_EQ(B.Report.Calls.size(), 1u) << B.Console;
    const CallReport &Call = B.Report.Calls[0];
    EXPECT_EQ(Call.BootPath, Case.BootPath) << B.Console;
    if (Case.Message != nullptr) {
      EXPECT_TRUE(HasMessage(B.Report, Case.Message)) << B.Console;
      EXPECT_THAT(Call.Installed, ElementsAre(RECOVERY_MODE_PPI));
      EXPECT_THAT(Call.StatusCodes, ElementsAre(RECOVERY_PROGRESS_CODE));
    } else {
      EXPECT_THAT(Call.Installed, IsEmpty());
      EXPECT_FALSE(std::any_of(B.Report.Messages.begin(), B.Report.Messages.end(),
                               [](const std::string &M) { return M.find("corrupt") != std::string::npos; }))
          << B.Console;
    }
  }
}

// FV_NETWORK below the memory-mapped window is read through the SPI controller. This
// machine has none: the module finds, at the all-ones BAR, the image's copy of a
// controller whose last cycle failed with "_FVH" still in its data registers. The
// failed read is no valid header.
TEST(VolumeCheck, VolumeTheSpiControllerCannotReadIsCorrupt) {
  QemuOptions Options = DefaultOptions();
  ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
  Options.Files["opt/isr/fv-network"] = "0xFE800000";
  Options.Files["opt/isr/variables"] = std::string(LAST_BOOT_VARIABLE) + " 16";
  const Boot B = RunBoot(Options);
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  ASSERT_EQ(B.Report.Calls.size(), 1u) << B.Console;
  EXPECT_EQ(B.Report.Calls[0].BootPath, 1u) << B.Console;
  EXPECT_TRUE(HasMessage(B.Report, "[IsFvCorrupted] FV_NETWORK corrupt detected!!")) << B.Console;
}

}  // namespace
}  // namespace e2e
