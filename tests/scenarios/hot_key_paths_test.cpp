// End to end: the boot simulator's hot-key options, run as `make run` runs them.
#include <gtest/gtest.h>

#include <sstream>

#include "recovery/is_recovery_ppi.h"
#include "tools/boot_sim/options.h"
#include "tools/boot_sim/report.h"

namespace {

// Unlike a search for part of a text, Evidence is compared whole with the answer of the first
// condition, so a change of wording in the report has to be repeated in the table.
struct HotKeyCase {
  const char *Name;
  std::vector<std::string> Arguments;
  UINT32 BootPath;
  const char *Evidence;  // of IsRecoveryHotKeyPressed, the first condition to answer
  bool Pressed;
  size_t ConditionsAnswered;
  uint8_t CommandByte;  // the 8042's, after the boot: 0x30 once polled, else from reset
};
void PrintTo(const HotKeyCase &Case, std::ostream *Out) { *Out << Case.Name; }

// The first two rows differ in whether LastBoot can be read. When it can, the held key goes
// unnoticed because the keyboard is not polled, and the command byte keeps its reset value 0x03.
// In the last row the bytes are Ctrl (1D) and Home (E0 47) in translated codes, and the answer
// true ends the questioning after one condition although top swap is on too.
const HotKeyCase HOT_KEY_CASES[] = {
    {"LastBootReadableKeyboardLeftAlone", {"--hot-key"}, BOOT_PATH_NORMAL,
     "GetVariable LastBoot: Success, keyboard not polled", false, 5, 0x03},
    {"NoLastBootPollsAndFindsNoKey", {"--no-last-boot"}, BOOT_PATH_NORMAL,
     "GetVariable LastBoot: Not Found, keyboard polled, no key", false, 5, 0x30},
    {"HeldHotKeyRecoversBeforeTopSwap", {"--no-last-boot", "--hot-key", "--top-swap"},
     BOOT_PATH_RECOVERY, "GetVariable LastBoot: Not Found, keyboard bytes 1D E0 47", true, 1,
     0x30},
};

class HotKeyPaths : public testing::TestWithParam<HotKeyCase> {};

TEST_P(HotKeyPaths, HotKeyPathIsReachedAndShown) {
  const HotKeyCase &Case = GetParam();
  boot_sim::Scenario S;
  std::ostringstream Err;
  ASSERT_EQ(boot_sim::ParseArguments(Case.Arguments, S, Err), boot_sim::ParseResult::Run);
  const boot_sim::Boot B = boot_sim::RunBoot(S);
  EXPECT_EQ(B.BootPath, Case.BootPath);

  const std::vector<boot_sim::ConditionAnswer> Answered = boot_sim::ConditionsAnswered(B);
  // The exact count shows where the questioning stopped, and being fatal it also guards the index
  // 0 used below.
  ASSERT_EQ(Answered.size(), Case.ConditionsAnswered);
  EXPECT_EQ(Answered[0].Name, "IsRecoveryHotKeyPressed");
  EXPECT_EQ(Answered[0].Answer, Case.Pressed);
  EXPECT_EQ(Answered[0].Evidence, Case.Evidence);
  EXPECT_EQ(B.KeyboardCommandByte, Case.CommandByte);
  const std::string Text = boot_sim::Report(S, B);
  // This matters for the row that also sets top swap: the hot key has to win before the top-swap
  // condition gets to print its message.
  EXPECT_EQ(Text.find("TopSwap on, enter recovery mode"), std::string::npos) << Text;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HotKeyPaths, testing::ValuesIn(HOT_KEY_CASES),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
