// The scenario files of scenarios/ booted on the workbench: each path is reached, and the
// report names the conditions that ran, what they answered and what they saw.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "recovery/is_recovery.h"
#include "tools/scenario/boot.h"
#include "tools/scenario/conditions.h"
#include "tools/scenario/report.h"

namespace {

using Answers = std::vector<std::pair<std::string, bool>>;

// One scenario file and what the report on its last call must show. The boot path is not listed
// here, because the file carries its own expectation.
struct ReportCase {
  const char *File;
  Answers Conditions;         // of the last call, in order
  std::vector<std::string> Ppis;  // names, without the GUIDs
  const char *Evidence;       // part of the deciding (else the first) condition's evidence
  const char *Message;        // one of the last call's messages, or none
};
// GoogleTest finds this overload by argument type and prints the file name for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const ReportCase &Case, std::ostream *Out) { *Out << Case.File; }

// A normal boot walks both lists to the end: five recovery entries, then two flash-update entries.
// AlwaysFalseCheck stands in both lists, so it appears twice. Other paths stop at the first true
// answer and have shorter rows.
const Answers ALL_FALSE = {{"IsRecoveryHotKeyPressed", false}, {"IsFvCorrupted", false},
                           {"RecoveryWhenTopSwap", false},     {"AlwaysFalseCheck", false},
                           {"IsTopSwapRecovery", false},       {"IsMediaCapsulePresent", false},
                           {"AlwaysFalseCheck", false}};
// The report puts the GUID after the name, so this is matched as a prefix.
const std::string RECOVERY = "EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI";

// Evidence is matched as a substring, which lets the fv-main-corrupt row stop at "0x" and leave
// the damaged signature open. In the spi-cycle-error row, 0x07800028 is 0xFE800000 less
// 0xF7000000, plus 0x28 for the signature's place in the volume header.
const ReportCase REPORT_CASES[] = {
    {"normal", ALL_FALSE, {}, "policy 0x0000; GetVariable LastBoot: Success; keyboard not polled", nullptr},
    {"hot-key", {{"IsRecoveryHotKeyPressed", true}}, {RECOVERY}, "bytes taken 1D Ctrl pressed, E0 47 Home (cursor block) pressed, command byte left 0x30", "Switch to recovery mode"},
    {"pm-timer-stopped", ALL_FALSE, {}, "no byte taken, command byte left 0x30", nullptr},
    // The command byte was never written: the keys stay in set 2, untranslated.
    {"keyboard-stuck", ALL_FALSE, {}, "bytes taken 14 E0 6C (set 2: entered before translation was on), command byte left 0x03", nullptr},
    {"no-keyboard", ALL_FALSE, {}, "no keyboard controller at the ports", nullptr},
    {"ctrl-alone", ALL_FALSE, {}, "GetVariable LastBoot: Buffer Too Small", nullptr},
    {"fv-main-corrupt",
     {{"IsRecoveryHotKeyPressed", false}, {"IsFvCorrupted", true}},
     {RECOVERY}, "signatures read: 0xFFF00000 \"_FVH\", 0xFFF10000 0x", "[IsFvCorrupted] FV-0xFFF10000 corrupt detected!!"},
    {"rom-layout-damaged", ALL_FALSE, {}, "", nullptr},
    {"top-swap-over-capsule",
     {{"IsRecoveryHotKeyPressed", false}, {"IsFvCorrupted", false}, {"RecoveryWhenTopSwap", true}},
     {RECOVERY}, "00:1f.0 +0xDC BIOS control = 0x10, 80:1f.5 +0xDC BIOS control = 0x10", "[RecoveryWhenTopSwap] TopSwap on, enter recovery mode"},
    {"media-capsule",
     {{"IsRecoveryHotKeyPressed", false}, {"IsFvCorrupted", false}, {"RecoveryWhenTopSwap", false},
      {"AlwaysFalseCheck", false}, {"IsTopSwapRecovery", false}, {"IsMediaCapsulePresent", true}},
     {"flash-update signal PPI 1", "flash-update signal PPI 2"},
     "GetVariable KelMediaCapsuleVariableName: Buffer Too Small", "Switch to flash update mode"},
    {"spi-cycle-error",
     {{"IsRecoveryHotKeyPressed", false}, {"IsFvCorrupted", true}},
     {RECOVERY}, "FV_NETWORK PCD 0xFE800000; SPI read at linear 0x07800028, 4 bytes: cycle error", "[IsFvCorrupted] FV_NETWORK corrupt detected!!"},
};

// A missing file is not reported here: the stream then yields an empty text, and that is what
// ReadScenario gets.
scenario::Scenario Load(const std::string &Name) {
  std::ifstream In(std::string(ISR_SCENARIOS_DIR) + "/" + Name + ".json");
  return scenario::ReadScenario(std::string(std::istreambuf_iterator<char>(In), {}));
}

// The same scenario goes into all three steps: building the flash content, booting on it and
// making the report. It passes no settings to MakeReport, so a test of the settings text must call
// that itself.
scenario::BootReport Boot(const scenario::Scenario &S) {
  return scenario::MakeReport(S, scenario::RunBoot(S, scenario::FlashContentOf(S, ISR_SCENARIOS_DIR)));
}

class ScenarioReports : public testing::TestWithParam<ReportCase> {};

TEST_P(ScenarioReports, NameWhatAnsweredAndWhy) {
  const ReportCase &Case = GetParam();
  const scenario::Scenario S = Load(Case.File);
  const scenario::BootReport R = Boot(S);
  ASSERT_FALSE(R.Calls.empty());
  const scenario::CallReport &Last = R.Calls.back();
  EXPECT_EQ(R.BootPath(), S.Expect);
  Answers Seen;
  // A condition that has no answer is counted as false.
  for (const scenario::ConditionAnswer &A : Last.Conditions) Seen.emplace_back(A.Name, A.Answer.value_or(false));
  EXPECT_EQ(Seen, Case.Conditions);
  // The sizes must agree before the loop, which indexes both lists by the same number.
  ASSERT_EQ(Last.Ppis.size(), Case.Ppis.size());
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // text begins with the expected name.
  for (size_t I = 0; I < Case.Ppis.size(); I++) EXPECT_EQ(Last.Ppis[I].rfind(Case.Ppis[I], 0), 0u) << Last.Ppis[I];
  // The walk ends at the condition that answers true, so the decider is the last row. On path 0
  // none did, and the first row, the hot-key check, is examined instead. For top-swap-over-capsule
  // that picks the third row, RecoveryWhenTopSwap.
  const auto &Decider = *R.BootPath() == 0 ? Last.Conditions.front() : Last.Conditions.back();
  EXPECT_NE(Decider.Evidence.find(Case.Evidence), std::string::npos) << Decider.Evidence;
  if (Case.Message) {
    EXPECT_NE(std::find(Last.Messages.begin(), Last.Messages.end(), Case.Message), Last.Messages.end());
  }
  // A recovery reports its progress code, decoded; no other path reports one.
  ASSERT_EQ(Last.StatusCodes.size(), *R.BootPath() == 1 ? 1u : 0u);
  if (!Last.StatusCodes.empty()) {
    // The top byte 0x03 is the software class, the next 0x03 the PEI module subclass, and 0x1004
    // the operation for automatic recovery.
    EXPECT_EQ(Last.StatusCodes[0].Value, 0x03031004u);
    EXPECT_EQ(Last.StatusCodes[0].Class + ": " + Last.StatusCodes[0].Operation,
              "software / PEI module: recovery, automatic");
  }
}

// Test names may hold only letters, digits and underscores, so hot-key becomes hot_key. File names
// must stay distinct after this change.
INSTANTIATE_TEST_SUITE_P(Files, ScenarioReports, testing::ValuesIn(REPORT_CASES), [](const auto &Info) {
  std::string Name = Info.param.File;
  std::replace(Name.begin(), Name.end(), '-', '_');
  return Name;
});

// The same boot goes from normal (0) to flash update (2), so the second call must look at the
// platform again and not reuse the first answer.
TEST(ScenarioCalls, PlatformChangesBetweenCallsAreSeenByTheNextCall) {
  const scenario::BootReport R = Boot(Load("capsule-between-calls"));
  ASSERT_EQ(R.Calls.size(), 2u);
  EXPECT_EQ(R.Calls[0].BootPath, 0u);
  EXPECT_EQ(R.Calls[1].BootPath, 2u);
}

TEST(ScenarioCalls, EntryLinesWriteBootRecordsBeforeTheModuleStarts) {
  const scenario::BootReport R = Boot(Load("boot-records"));
  EXPECT_FALSE(R.EntryCmos.empty());
  for (const scenario::CallReport &C : R.Calls) EXPECT_TRUE(C.Cmos.empty());
}

// The hot-key check's evidence is what it found: the policy word of the table it got,
// or why it got none; nothing of a table when it had no variable PPI to start with.
struct PolicyCase {
  // Shown in the failure trace and also compared in the test below, so renaming "no variable PPI"
  // means changing both places.
  const char *Name;
  std::vector<std::string> Settings;  // on hot-key-policy.json
  const char *Evidence;               // the start of the hot-key row's evidence
  uint32_t BootPath;
};
// A table without a key setting matches this PCH. In the third row the table keyed 0x1234 is
// passed over, the second supplies policy 0x4000, the keyboard is polled and the path is 1.
// Without a matching table the keyboard is not polled and the path is 0.
const PolicyCase POLICY_CASES[] = {
    {"policy as found", {}, "policy 0x4000; GetVariable LastBoot: Success; keyboard polled", 1},
    {"key does not match", {R"(pch.config_table={"policy":"0x4000","key":"0x1234"})"},
     "no table: key 0x1234 did not match; GetVariable LastBoot: Success; keyboard not polled", 0},
    {"second table's key matches",
     {R"(pch.config_table=[{"policy":"0x0000","key":"0x1234"},{"policy":"0x4000"}])"},
     "policy 0x4000; GetVariable LastBoot: Success; keyboard polled", 1},
    {"no key matches", {R"(pch.config_table=[{"key":"0x1234"},{"policy":"0x4000","key":"0x5678"}])"},
     "no table: keys 0x1234, 0x5678 did not match", 0},
    {"no table", {"pch.config_table=null"}, "no table: no PCH configuration HOB; GetVariable LastBoot: Success", 0},
    {"no HOB list", {R"(foundation.faults=[{"service":"GetHobList","status":"EFI_NOT_FOUND"}])"},
     "no table: GetHobList: Not Found", 0},
    {"no variable PPI", {"foundation.variable_ppi=false"}, "read-only variable PPI: Not Found", 0},
};

TEST(ScenarioEvidence, HotKeyPolicyIsTheWordTheModuleFound) {
  std::ifstream In(std::string(ISR_SCENARIOS_DIR) + "/hot-key-policy.json");
  // The text is read once and parsed anew for each case, so settings of one case do not carry over
  // to the next.
  const std::string Text(std::istreambuf_iterator<char>(In), {});
  for (const PolicyCase &Case : POLICY_CASES) {
    SCOPED_TRACE(Case.Name);
    const scenario::BootReport R = Boot(scenario::ReadScenario(Text, Case.Settings));
    ASSERT_EQ(R.BootPath(), Case.BootPath);
    const scenario::ConditionAnswer &HotKey = R.Calls.back().Conditions.front();
    EXPECT_EQ(HotKey.Evidence.rfind(Case.Evidence, 0), 0u) << HotKey.Evidence;
    // The other rows check only how the evidence begins. This one needs equality, because a prefix
    // match would miss table details added after it.
    if (std::string(Case.Name) == "no variable PPI") {
      EXPECT_EQ(HotKey.Evidence, Case.Evidence);
    }
  }
}

// The rows are the module's list entries as the walk called them.
TEST(ScenarioEvidence, ConditionRowsNameTheirListAndPlace) {
  // The normal scenario is used because no condition answers true there, so the walk reaches the
  // last entry of both lists. Positions count from 1 and start again with the second list.
  const scenario::BootReport R = Boot(Load("normal"));
  std::vector<std::pair<std::string, unsigned>> Places;
  for (const scenario::ConditionAnswer &A : R.Calls.back().Conditions) Places.emplace_back(A.List, A.Position);
  const std::string Recovery = "RecoveryCheckList", Flash = "FlashUpdateCheckList";
  EXPECT_EQ(Places, (std::vector<std::pair<std::string, unsigned>>{
                        {Recovery, 1}, {Recovery, 2}, {Recovery, 3}, {Recovery, 4}, {Recovery, 5}, {Flash, 1}, {Flash, 2}}));
}

// Every entry of both lists has a name in the report's table: a condition added to a list
// without one would show as an address.
TEST(ScenarioEvidence, EveryListEntryHasAName) {
  for (const CONDITION_CHECK *List : {RecoveryCheckList, FlashUpdateCheckList}) {
    // The lists have no stored length; a null entry ends them.
    for (size_t I = 0; List[I] != nullptr; I++) {
      // The pointer goes through uintptr_t first, since reinterpret_cast cannot turn it directly
      // into an integer too small to hold it.
      const auto Entry = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(List[I]));
      // Here npos is the good result: the name does not start with the fallback text used for an
      // unknown address.
      EXPECT_EQ(scenario::ConditionName(Entry).rfind("condition at", 0), std::string::npos) << I;
    }
  }
}

// After --set the Platform line gives the platform as built, not the file's words.
TEST(ScenarioSettings, PlatformLineDescribesThePlatformAfterSettings) {
  std::ifstream In(std::string(ISR_SCENARIOS_DIR) + "/normal.json");
  const std::vector<std::string> Settings = {"top_swap.bus0=0x10", "top_swap.bus80=0x10"};
  const scenario::Scenario S = scenario::ReadScenario(std::string(std::istreambuf_iterator<char>(In), {}), Settings);
  // Settings are passed twice: ReadScenario applies them, and MakeReport needs them to name them
  // in the Platform line.
  const std::string Text = scenario::ReportText(
      scenario::MakeReport(S, scenario::RunBoot(S, scenario::FlashContentOf(S, ISR_SCENARIOS_DIR)), Settings));
  const std::string First = Text.substr(0, Text.find('\n'));
  EXPECT_EQ(First.rfind("Platform after --set top_swap.bus0=0x10, top_swap.bus80=0x10: ", 0), 0u) << First;
  EXPECT_NE(First.find("top-swap bytes 00:1f.0 0x10, 80:1f.5 0x10"), std::string::npos) << First;
  EXPECT_NE(Text.find("Boot path: 1 (recovery)"), std::string::npos);
}

TEST(ScenarioSettings, ChangeTheDocumentBeforeItIsRead) {
  // The four settings cover different edits: a path whose parents do not exist yet, an index one
  // past the end that appends a key, a value that is not JSON and is kept as a string, and a null
  // that leaves the field without a value.
  const scenario::Scenario S = scenario::ReadScenario(
      R"({"keyboard": {"keys": [{"poll": 1, "keys": ["ctrl"]}]}})",
      {"pch.config_table.policy=0x4000", "keyboard.keys[1]={\"poll\": 2, \"bytes\": \"E0 6C\"}",
       "description=a string without quotes", "top_swap.bus80=null"});
  ASSERT_EQ(S.PchPart.ConfigTables.size(), 1u);
  EXPECT_EQ(S.PchPart.ConfigTables[0].Policy, 0x4000);
  ASSERT_EQ(S.KeyboardPart->Keys.size(), 2u);
  EXPECT_EQ(S.KeyboardPart->Keys[1].Bytes, (std::vector<uint8_t>{0xE0, 0x6C}));
  EXPECT_EQ(S.Description, "a string without quotes");
  EXPECT_FALSE(S.TopSwapBytes.Bus80.has_value());
}

}  // namespace
