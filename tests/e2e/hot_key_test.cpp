// The recovery hot key on QEMU's real 8042: whether the module polls at all (LastBoot
// and the policy bit), Ctrl+Home sent through the monitor while it polls, keys queued
// before it turns translation on, and a machine without a keyboard controller. The
// machine runs on virtual time and the image stops before a call for the keys to be
// queued, so every key lands at the same guest time on any host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "tests/e2e/scenario.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One keyboard stall, and fifteen of them: the poll can end no sooner.
constexpr uint32_t STALL_TICKS = 21480;
constexpr uint32_t FULL_POLL_TICKS = 15 * STALL_TICKS;
// The longest the module waits for the 8042 to take a byte.
constexpr uint32_t INPUT_BUFFER_TIMEOUT_TICKS = 35795;
// The 8042's command byte from reset, and the one the module leaves after a poll.
constexpr uint8_t RESET_COMMAND_BYTE = 0x03;
constexpr uint8_t AFTER_POLL_COMMAND_BYTE = 0x30;

// Ctrl down, Home down 10 ms later, both released 10 ms apart.
const KeyStroke CTRL_HOME = {{"ctrl", "home"}, 10};

class HotKey : public ::testing::Test {
 protected:
  void SetUp() override {
    Options = DefaultOptions();
    ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
  }
  QemuOptions Options;
};

struct GateCase {
  const char *Name;
  const char *Variables;  // the "opt/isr/variables" file
  const char *Policy;     // the policy word of the PCH configuration table
  bool Polls;
};

// LastBoot is read into 38 bytes: a larger one counts as unreadable.
const GateCase GATE_CASES[] = {
    {"no LastBoot", "", "0", true},
    {"LastBoot of 16 bytes", "B540A530-6978-4DA7-91CB-7207D764D262 LastBoot 16", "0", false},
    {"LastBoot of 38 bytes", "B540A530-6978-4DA7-91CB-7207D764D262 LastBoot 38", "0", false},
    {"LastBoot of 39 bytes", "B540A530-6978-4DA7-91CB-7207D764D262 LastBoot 39", "0", true},
    {"LastBoot and policy bit 14", "B540A530-6978-4DA7-91CB-7207D764D262 LastBoot 16", "0x4000",
     true},
};

TEST_F(HotKey, PollsOnlyWithoutAReadableLastBootOrWithThePolicyBit) {
  for (const GateCase &Case : GATE_CASES) {
    SCOPED_TRACE(Case.Name);
    Options.Files["opt/isr/variables"] = Case.Variables;
    Options.Files["opt/isr/policy"] = Case.Policy;
    Options.Files["opt/isr/calls"] = "3";
    const Boot B = RunBoot(Options);
    ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
    ASSERT_EQ(B.Report.Calls.size(), 3u) << B.Console;
    for (const CallReport &Call : B.Report.Calls) {
      EXPECT_EQ(Call.BootPath, 0u);
      if (Case.Polls) {
        EXPECT_GE(Call.Ticks, FULL_POLL_TICKS);
      }
    }
    ASSERT_TRUE(B.Report.KeyboardCommandByte.has_value()) << B.Console;
    if (Case.Polls) {
      EXPECT_EQ(*B.Report.KeyboardCommandByte, AFTER_POLL_COMMAND_BYTE);
    } else {
      // The controller was never programmed, and no call waited even one stall.
      EXPECT_EQ(*B.Report.KeyboardCommandByte, RESET_COMMAND_BYTE);
      for (const CallReport &Call : B.Report.Calls) EXPECT_LT(Call.Ticks, STALL_TICKS) << B.Console;
    }
  }
}

// The keys go in while the second call polls: the module programs the 8042 within the
// first millisecond of the call, reads it first 6 ms later and last 90 ms later; Ctrl
// 20 ms into the call and Home 10 ms after it land inside that window with time to
// spare on either side (keys sent before the programming would arrive in set 2).
TEST_F(HotKey, CtrlHomeWhileTheModulePollsIsRecovery) {
  Options.Monitor = true;
  Options.Files["opt/isr/calls"] = "2";
  Options.Files["opt/isr/stop-before"] = "2";
  const Boot B = RunBoot(Options, [](QemuMachine &Machine) {
    ASSERT_TRUE(Machine.WaitForLine("EMU: call 2 stops")) << Machine.Output();
    ASSERT_TRUE(Machine.TypeAtStop({{{}, 10}, CTRL_HOME})) << Machine.MonitorFailure() << Machine.Output();
  });
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  ASSERT_EQ(B.Report.Calls.size(), 2u) << B.Console;
  EXPECT_EQ(B.Report.Calls[0].BootPath, 0u);
  EXPECT_GE(B.Report.Calls[0].Ticks, FULL_POLL_TICKS);
  const CallReport &Call = B.Report.Calls[1];
  EXPECT_EQ(Call.BootPath, 1u) << B.Console;
  EXPECT_THAT(Call.Installed, ElementsAre(RECOVERY_MODE_PPI));
  EXPECT_THAT(Call.StatusCodes, ElementsAre(RECOVERY_PROGRESS_CODE));
  EXPECT_LT(Call.Ticks, FULL_POLL_TICKS) << "the poll stops once both keys were seen";
  EXPECT_EQ(B.Report.KeyboardCommandByte, AFTER_POLL_COMMAND_BYTE);
  EXPECT_EQ(std::count(B.Report.Messages.begin(), B.Report.Messages.end(), "Switch to recovery mode"),
            1);
}

// Ctrl goes in as the call begins, before the module turns translation on; Home 10 ms
// later, after it.
TEST_F(HotKey, KeysQueuedBeforeTranslationIsOnDoNotCount) {
  Options.Monitor = true;
  Options.Files["opt/isr/stop-before"] = "1";
  const Boot B = RunBoot(Options, [](QemuMachine &Machine) {
    ASSERT_TRUE(Machine.WaitForLine("EMU: call 1 stops")) << Machine.Output();
    ASSERT_TRUE(Machine.TypeAtStop({CTRL_HOME})) << Machine.MonitorFailure() << Machine.Output();
  });
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  ASSERT_EQ(B.Report.Calls.size(), 1u) << B.Console;
  EXPECT_EQ(B.Report.Calls[0].BootPath, 0u) << "Ctrl's set-2 byte 0x14 is not 0x1D";
  EXPECT_THAT(B.Report.Calls[0].Installed, IsEmpty());
  EXPECT_GE(B.Report.Calls[0].Ticks, FULL_POLL_TICKS);
}

TEST_F(HotKey, WithoutAKeyboardControllerTheBootIsNormalAfterTheWholePoll) {
  Options.MachineOptions = ",i8042=off";
  const Boot B = RunBoot(Options);
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  ASSERT_EQ(B.Report.Calls.size(), 1u) << B.Console;
  const CallReport &Call = B.Report.Calls[0];
  EXPECT_EQ(Call.BootPath, 0u);
  // The fifteen stalls, and no wait for a controller that is not there.
  EXPECT_GE(Call.Ticks, FULL_POLL_TICKS);
  EXPECT_LT(Call.Ticks, FULL_POLL_TICKS + INPUT_BUFFER_TIMEOUT_TICKS);
  EXPECT_EQ(B.Report.KeyboardCommandByte, 0xFF) << "nothing answers at the ports";
}

// The ACPI decode switched off after the first call: port 0x1808 then reads all ones,
// a timer that never moves. Each stall gives up after a run of equal readings, so the
// second call still polls fifteen times, closes the controller and answers.
TEST_F(HotKey, WithThePmTimerOffTheCheckStillEnds) {
  Options.Files["opt/isr/calls"] = "2";
  Options.Files["opt/isr/acpi-off-after"] = "1";
  const Boot B = RunBoot(Options);
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  ASSERT_EQ(B.Report.Calls.size(), 2u) << B.Console;
  EXPECT_NE(B.Console.find("EMU: ACPI decode off"), std::string::npos) << B.Console;
  EXPECT_GE(B.Report.Calls[0].Ticks, FULL_POLL_TICKS);
  for (const CallReport &Call : B.Report.Calls) {
    EXPECT_EQ(Call.Status, 0u) << B.Console;
    EXPECT_EQ(Call.BootPath, 0u) << B.Console;
  }
  EXPECT_EQ(B.Report.Calls[1].Ticks, 0u) << "the image's own measure reads the stopped timer";
  EXPECT_EQ(B.Report.KeyboardCommandByte, AFTER_POLL_COMMAND_BYTE);
}

}  // namespace
}  // namespace e2e
