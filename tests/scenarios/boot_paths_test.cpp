// End to end: the boot simulator's scenarios, run as `make run` runs them.
#include <gtest/gtest.h>

#include <sstream>

#include "recovery/is_recovery_ppi.h"
#include "tools/boot_sim/options.h"
#include "tools/boot_sim/report.h"

namespace {

using boot_sim::ConditionAnswer;

struct PathCase {
  const char *Name;
  std::vector<std::string> Arguments;
  UINT32 BootPath;
  // Name and answer of each condition seen answering, in order.
  std::vector<std::pair<std::string, bool>> Answers;
  std::vector<std::string> Ppis;
  size_t StatusCodes;
};
void PrintTo(const PathCase &Case, std::ostream *Out) { *Out << Case.Name; }

// Spelled as PpisInstalled returns it, name and GUID together; the comparison is exact.
const std::string RECOVERY_PPI =
    "EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI {17EE496A-D8E4-4B9A-94D1-CE8272300850}";
const std::string SIGNAL1_PPI = "flash-update signal PPI 1 {6512CEC3-76E5-4092-B442-140AB6AD95AD}";
const std::string SIGNAL2_PPI = "flash-update signal PPI 2 {2A6E902B-F1F3-4275-BC7B-40FD4B5481E7}";

// The list of answers ends at the condition that said true. Top swap therefore gives three
// entries, with IsMediaCapsulePresent not reached even when --media-capsule is set; the capsule is
// asked about last, after four false answers.
const PathCase PATH_CASES[] = {
    {"DefaultPlatformBootsNormally", {}, BOOT_PATH_NORMAL,
     {{"IsRecoveryHotKeyPressed", false}, {"IsFvCorrupted", false}, {"RecoveryWhenTopSwap", false},
      {"IsTopSwapRecovery", false}, {"IsMediaCapsulePresent", false}},
     {}, 0},
    {"TopSwapRecovers", {"--top-swap"}, BOOT_PATH_RECOVERY,
     {{"IsRecoveryHotKeyPressed", false}, {"IsFvCorrupted", false}, {"RecoveryWhenTopSwap", true}},
     {RECOVERY_PPI}, 1},
    {"MediaCapsuleUpdatesFlash", {"--media-capsule"}, BOOT_PATH_FLASH_UPDATE,
     {{"IsRecoveryHotKeyPressed", false}, {"IsFvCorrupted", false}, {"RecoveryWhenTopSwap", false},
      {"IsTopSwapRecovery", false}, {"IsMediaCapsulePresent", true}},
     {SIGNAL1_PPI, SIGNAL2_PPI}, 0},
    {"TopSwapWinsOverMediaCapsule", {"--media-capsule", "--top-swap"}, BOOT_PATH_RECOVERY,
     {{"IsRecoveryHotKeyPressed", false}, {"IsFvCorrupted", false}, {"RecoveryWhenTopSwap", true}},
     {RECOVERY_PPI}, 1},
};

class BootPaths : public testing::TestWithParam<PathCase> {};

TEST_P(BootPaths, EachPathIsReachedAndExplained) {
  const PathCase &Case = GetParam();
  boot_sim::Scenario S;
  std::ostringstream Err;
  // Stops the test here if parsing fails, since RunBoot would otherwise work on a scenario that
  // was not fully set up.
  ASSERT_EQ(boot_sim::ParseArguments(Case.Arguments, S, Err), boot_sim::ParseResult::Run);

  const boot_sim::Boot B = boot_sim::RunBoot(S);
  EXPECT_EQ(B.EntryStatus, EFI_SUCCESS);
  // Without the PPI there was no service to call, so the checks below would have nothing to judge.
  ASSERT_TRUE(B.PpiLocated);
  EXPECT_EQ(B.ServiceStatus, EFI_SUCCESS);
  EXPECT_EQ(B.BootPath, Case.BootPath);

  // Turned into plain pairs so that a single comparison covers names, answers, order and length.
  std::vector<std::pair<std::string, bool>> Answers;
  for (const ConditionAnswer &A : boot_sim::ConditionsAnswered(B)) {
    Answers.emplace_back(A.Name, A.Answer);
  }
  EXPECT_EQ(Answers, Case.Answers);
  EXPECT_EQ(boot_sim::PpisInstalled(B), Case.Ppis);

  const std::string Text = boot_sim::Report(S, B);
  EXPECT_NE(Text.find("Boot path: " + std::to_string(Case.BootPath) + " (" +
                      boot_sim::BootPathName(Case.BootPath) + ")\n"),
            std::string::npos)
      << Text;
  // The module logs this line with "\r\n"; the report shows it indented by two blanks and ending
  // in a bare "\n".
  EXPECT_NE(Text.find("  Install IsRecovery PPI: Success\n"), std::string::npos) << Text;
  const size_t Codes = Case.StatusCodes;
  // Compares two truth values: with one code expected the text must be present, with none it must
  // be absent.
  EXPECT_EQ(Text.find("type 0x1, value 0x03031004") != std::string::npos, Codes == 1) << Text;
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, BootPaths, testing::ValuesIn(PATH_CASES),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(BootSimOptions, UnknownOptionIsRefusedAndHelpNamesEveryOption) {
  boot_sim::Scenario S;
  std::ostringstream Err;
  // A valid option comes first, so the error shows that parsing goes on to examine later arguments
  // too.
  EXPECT_EQ(boot_sim::ParseArguments({"--top-swap", "--bogus"}, S, Err),
            boot_sim::ParseResult::Error);
  EXPECT_NE(Err.str().find("--bogus"), std::string::npos);
  EXPECT_EQ(boot_sim::ParseArguments({"--help"}, S, Err), boot_sim::ParseResult::Help);

  std::ostringstream Usage;
  boot_sim::PrintUsage(Usage, "boot_sim");
  // Loops over the option table itself, so an option added there without a mention in the usage
  // text fails here.
  for (const boot_sim::Option &O : boot_sim::Options()) {
    EXPECT_NE(Usage.str().find(O.Flag), std::string::npos) << O.Flag;
  }
}

}  // namespace
