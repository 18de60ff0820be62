// The trace of a call as a timeline: one stream in access order with times, addresses
// decoded, polls folded, JSON records as objects; and the key bytes of the report decoded.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "recovery/is_recovery.h"
#include "tools/scenario/boot.h"
#include "tools/scenario/report.h"
#include "tools/scenario/report_keys.h"
#include "tools/scenario/report_trace.h"

namespace {

scenario::BootReport TracedBoot(const std::string &Name) {
  std::ifstream In(std::string(ISR_SCENARIOS_DIR) + "/" + Name + ".json");
  const scenario::Scenario S = scenario::ReadScenario(std::string(std::istreambuf_iterator<char>(In), {}));
  return scenario::MakeReport(S, scenario::RunBoot(S, scenario::FlashContentOf(S, ISR_SCENARIOS_DIR), true));
}

std::vector<std::string> TraceLines(const std::string &Report) {
  std::istringstream In(Report.substr(Report.find("Trace (time from the start of the call):")));
  std::vector<std::string> Lines;
  for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
  return std::vector<std::string>(Lines.begin() + 1, Lines.end());
}

size_t IndexOf(const std::vector<std::string> &Lines, const std::string &Part) {
  for (size_t I = 0; I < Lines.size(); I++) {
    if (Lines[I].find(Part) != std::string::npos) return I;
  }
  return Lines.size();
}

// 15 polls of some 21480 timer reads each read as a few dozen lines, times rising, the
// Foundation calls between the accesses where the module made them.
TEST(BootTrace, HotKeyReadsAsATimeline) {
  const std::vector<std::string> Lines = TraceLines(scenario::ReportText(TracedBoot("hot-key")));
  EXPECT_LE(Lines.size(), 300u);
  double Last = 0;
  for (const std::string &Line : Lines) {
    if (Line.find(" ms  ") == std::string::npos) continue;  // a repeat's round
    const double Time = std::stod(Line);
    EXPECT_GE(Time, Last) << Line;
    Last = Time;
  }
  EXPECT_GT(Last, 50.0);  // the polls took their time
  const size_t Called = IndexOf(Lines, "IsRecoveryHotKeyPressed called (RecoveryCheckList entry 1)");
  const size_t Locate = IndexOf(Lines, "LocatePpi EFI_PEI_READ_ONLY_VARIABLE2_PPI");
  const size_t Policy = IndexOf(Lines, "hot-key policy word 0x0000 read from the PCH configuration table");
  const size_t Variable = IndexOf(Lines, "GetVariable LastBoot {B540A530-6978-4DA7-91CB-7207D764D262}: Not Found");
  const size_t Decode = IndexOf(Lines, "write16 mem 0xC00F8082 = 0x0400  00:1f.0 +0x82 I/O enables");
  const size_t Timer = IndexOf(Lines, "read32 port 0x1808 x");
  const size_t Ctrl = IndexOf(Lines, "read8 port 0x60 = 0x1D  8042 data: 1D Ctrl pressed");
  const size_t Answer = IndexOf(Lines, "IsRecoveryHotKeyPressed answered TRUE");
  const size_t Install = IndexOf(Lines, "InstallPpi EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI");
  EXPECT_LT(Called, Locate);
  EXPECT_LT(Locate, Policy);
  EXPECT_LT(Policy, Variable);
  EXPECT_LT(Variable, Decode);
  EXPECT_LT(Decode, Timer);
  EXPECT_LT(Timer, Ctrl);
  EXPECT_LT(Ctrl, Answer);
  EXPECT_LT(Answer, Install);
  EXPECT_LT(Install, Lines.size());
  EXPECT_NE(IndexOf(Lines, "message: Switch to recovery mode"), Lines.size());
}

// Every record an object with its time and kind; accesses with width, hexadecimal
// address and value, and the decoded name; messages without line ends.
TEST(BootTrace, JsonRecordsAreObjects) {
  const nlohmann::json Report = scenario::ReportJson(TracedBoot("hot-key"));
  const nlohmann::json &Trace = Report["calls"].back()["trace"];
  ASSERT_TRUE(Trace.is_array());
  ASSERT_FALSE(Trace.empty());
  std::set<std::string> Kinds;
  uint64_t Last = 0;
  auto CheckAccess = [](const nlohmann::json &R) {
    EXPECT_TRUE(R["width"].is_number()) << R;
    EXPECT_EQ(R["address"].get<std::string>().rfind("0x", 0), 0u) << R;
    EXPECT_EQ(R["value"].get<std::string>().rfind("0x", 0), 0u) << R;
    EXPECT_TRUE(R["name"].is_string()) << R;
  };
  for (const nlohmann::json &R : Trace) {
    ASSERT_TRUE(R.is_object()) << R;
    EXPECT_GE(R["ticks"].get<uint64_t>(), Last);
    Last = R["ticks"].get<uint64_t>();
    EXPECT_TRUE(R["time"].is_number());
    const std::string Kind = R["kind"];
    Kinds.insert(Kind);
    if (Kind == "read" || Kind == "write") CheckAccess(R);
    if (Kind == "repeat") {
      EXPECT_GE(R["count"].get<uint64_t>(), 3u);
      for (const nlohmann::json &Step : R["round"]) CheckAccess(Step);
    }
    if (Kind == "message") {
      EXPECT_EQ(R["text"].get<std::string>().find_first_of("\r\n"), std::string::npos);
    }
  }
  EXPECT_EQ(Kinds, (std::set<std::string>{"read", "write", "repeat", "condition_called", "condition_answered",
                                          "hot_key_policy", "foundation_call", "message"}));
  const auto Decode = std::find_if(Trace.begin(), Trace.end(), [](const nlohmann::json &R) {
    return R["kind"] == "write" && R["address"] == "0xC00F8082";
  });
  ASSERT_NE(Decode, Trace.end());
  EXPECT_EQ((*Decode)["name"], "00:1f.0 +0x82 I/O enables");
  EXPECT_EQ((*Decode)["width"], 16);
  EXPECT_EQ((*Decode)["value"], "0x0400");
}

// A call whose events hold no hardware access still shows its Foundation calls.
TEST(BootTrace, CallWithoutAccessesListsItsFoundationCalls) {
  scenario::BootResult B;
  scenario::CallResult &C = B.Calls.emplace_back();
  C.Traced = true;
  C.BootPath = 0;
  FOUNDATION_CALL_RECORD Record{};
  Record.Service = FoundationLocatePpi;
  Record.Status = EFI_NOT_FOUND;
  C.Records.push_back(Record);
  C.Events.push_back({sim::EventKind::FoundationCall});
  const std::string Text = scenario::ReportText(scenario::MakeReport({}, B));
  EXPECT_NE(Text.find("0.000 ms  LocatePpi: Not Found"), std::string::npos) << Text;
}

// The entry has a timeline too: the entry lines' boot record writes, then ModuleEntry's
// InstallPpi, which touches no hardware.
TEST(BootTrace, EntryHasItsTimeline) {
  const scenario::BootReport R = TracedBoot("boot-records");
  std::vector<std::string> Entry;
  for (const std::string &Line : scenario::TraceText(R.EntryTrace)) Entry.push_back(Line.substr(Line.find(" ms  ") + 5));
  ASSERT_GE(Entry.size(), 3u);
  EXPECT_EQ(Entry.front(), "message: PlatformPei.ENTRY(0x00000000) [9B3ADA4F-AE56-4C24-8DEA-F03B7558AE50]");
  EXPECT_EQ(Entry[1], "write8 port 0x72 = 0xA0  CMOS upper index");
  EXPECT_EQ(Entry[Entry.size() - 2], "InstallPpi IsRecovery PPI {F13DA2ED-6AFB-45CC-BF72-55435904C568}: Success");
  EXPECT_EQ(Entry.back(), "message: Install IsRecovery PPI: Success");
  EXPECT_TRUE(scenario::ReportJson(R)["module_entry"]["trace"].is_array());
}

// A call that ended inside a condition: the row is there, without an answer, and the
// walk's place comes from the module's lists.
TEST(BootTrace, CallEndedInsideAConditionLeavesItUnanswered) {
  scenario::BootResult B;
  scenario::CallResult &C = B.Calls.emplace_back();
  C.Error = "did not finish";
  const auto Address = [](CONDITION_CHECK Entry) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Entry)); };
  C.Events.push_back({sim::EventKind::ConditionCalled, BusSpace::Memory, 0, 0, Address(RecoveryCheckList[0])});
  C.Events.push_back({sim::EventKind::ConditionAnswered, BusSpace::Memory, 0, 0, Address(RecoveryCheckList[0]), 0});
  C.Events.push_back({sim::EventKind::ConditionCalled, BusSpace::Memory, 0, 0, Address(RecoveryCheckList[1])});
  const scenario::BootReport R = scenario::MakeReport({}, B);
  const auto &Rows = R.Calls.back().Conditions;
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(Rows[0].Answer, std::optional<bool>(false));
  EXPECT_EQ(Rows[1].Name, "IsFvCorrupted");
  EXPECT_EQ(Rows[1].Position, 2u);
  EXPECT_FALSE(Rows[1].Answer.has_value());
  EXPECT_NE(scenario::ReportText(R).find("IsFvCorrupted           ?"), std::string::npos);
}

TEST(ReportKeys, BytesAreDecoded) {
  const struct {
    std::vector<scenario::KeyByte> Bytes;
    const char *Text;
  } CASES[] = {
      {{{0x1D, false}, {0x47, false}}, "1D Ctrl pressed, 47 keypad 7/Home pressed"},
      {{{0xE0, false}, {0x47, false}, {0xE0, false}, {0xC7, false}, {0x9D, false}},
       "E0 47 Home (cursor block) pressed, E0 C7 Home (cursor block) released, 9D Ctrl released"},
      {{{0xE0, false}, {0x1D, false}}, "E0 1D right Ctrl pressed"},
      {{{0xE0, false}}, "E0 (prefix)"},
      {{{0x14, true}, {0xE0, true}, {0x6C, true}, {0x1D, false}},
       "14 E0 6C (set 2: entered before translation was on), 1D Ctrl pressed"},
      {{{0xFF, false}, {0x2C, false}}, "FF keyboard reply, 2C key 2C pressed"},
  };
  for (const auto &Case : CASES) EXPECT_EQ(scenario::KeyBytesText(Case.Bytes), Case.Text);
}

}  // namespace
