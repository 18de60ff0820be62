// What of a scenario reaches the emulated machine: every file of scenarios/ is either
// expressed as fw_cfg files (and then booted on QEMU by the e2e label) or refused with the
// field the machine lacks, never cut down.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "firmware/emu/emu_layout.h"
#include "tools/scenario/emulated.h"
#include "tests/support/file_text.h"

namespace {

scenario::Scenario Read(const std::string &Text) { return scenario::ReadScenario(Text); }

// Checks both directions: a scenario that EmulatedBootOf accepts must be named in
// ISR_QEMU_SCENARIOS, and one it refuses must not be. A new file that the machine can express
// therefore needs its name added to that list.
TEST(EmulatedMachine, ExpressesExactlyTheFilesItsSuiteBoots) {
  std::set<std::string> Listed;
  std::istringstream Names(ISR_QEMU_SCENARIOS);
  // Names are split at commas and not trimmed, so they must equal the file stems exactly, as
  // normal does for normal.json.
  for (std::string Name; std::getline(Names, Name, ',');) Listed.insert(Name);
  for (const auto &Entry : std::filesystem::directory_iterator(ISR_SCENARIOS_DIR)) {
    const std::string Name = Entry.path().stem().string();
    SCOPED_TRACE(Name);
    // Reading stays outside the try, so an exception from the parser fails the test and is not
    // mistaken for a refusal.
    const scenario::Scenario S = Read(files::FileText(Entry.path()));
    try {
      scenario::EmulatedBootOf(S);
      EXPECT_TRUE(Listed.count(Name)) << "expressible, but not booted on QEMU";
    } catch (const scenario::ScenarioError &E) {
      EXPECT_FALSE(Listed.count(Name)) << E.what();
      EXPECT_FALSE(E.Field.empty());
    }
  }
}

// Scenario is JSON text. Field is the full path the error must carry, with indexes from 0, so
// keys[2] is the third key.
struct Refusal {
  const char *Scenario;
  const char *Field;
};

const Refusal REFUSALS[] = {
    {R"({"pch": {"p2sb_hidden": true}})", "pch.p2sb_hidden"},
    {R"({"keyboard": {"keys": [{"poll": 2, "bytes": "5A"}]}})", "keyboard.keys[0]"},
    {R"({"keyboard": {"keys": [{"poll": 2, "keys": ["ctrl-release"]}]}})", "keyboard.keys[0]"},
    {R"({"keyboard": {"keys": [{"poll": 2, "keys": ["ctrl"]}, {"at_ms": 30, "keys": ["ctrl-release"]}, {"at_ms": 31, "keys": ["home"]}]}})",
     "keyboard.keys[2]"},
    {R"({"variables": [{"guid": "B540A530-6978-4DA7-91CB-7207D764D262", "name": "LastBoot", "data": "FF"}]})",
     "variables[0].data"},
    {R"({"calls": [{}, {"top_swap": {"bus0": 16, "bus80": 16}}]})", "calls[1].top_swap.bus80"},
    {R"({"top_swap": {"bus0": 16, "bus80": 16}})", "top_swap.bus80"},
    {R"({"foundation": {"faults": [{"service": "CreateHob", "status": "EFI_OUT_OF_RESOURCES"}]}})",
     "foundation.faults"},
    {R"({"spi": {"fault": "never-completes"}})", "spi.fault"},
    {R"({"pcd": {"fv_network": "0xFE800000"}})", "pcd.fv_network"},
    {R"({"pm_timer": {"width": 32}})", "pm_timer.width"},
    {R"({"calls": 65})", "calls"},
};

TEST(EmulatedMachine, RefusesWhatItCannotExpressByName) {
  for (const Refusal &R : REFUSALS) {
    try {
      scenario::EmulatedBootOf(Read(R.Scenario));
      // Reached when nothing was thrown; it records the failure without leaving the loop, so the
      // later rows still run.
      ADD_FAILURE() << R.Scenario << " was not refused";
    } catch (const scenario::ScenarioError &E) {
      EXPECT_EQ(E.Field, R.Field) << E.what();
    }
  }
}

TEST(EmulatedMachine, ScenarioBecomesFwCfgFilesImagePatchesAndKeys) {
  const scenario::EmulatedBoot B = scenario::EmulatedBootOf(Read(R"({
    "variables": [{"guid": "B540A530-6978-4DA7-91CB-7207D764D262", "name": "LastBoot", "size": 39}],
    "pch": {"config_table": {"policy": "0x4000"}},
    "pcd": {"fv_network": "0xFFF10000"},
    "keyboard": {"keys": [{"poll": 2, "keys": ["ctrl", "home"]}]},
    "flash": {"damage": [{"op": "signature", "volume": "FV_MAIN"}]},
    "entry_lines": ["A.ENTRY(0) [9B3ADA4F-AE56-4C24-8DEA-F03B7558AE50]"],
    "calls": 3})"));
  const std::map<std::string, std::string> Files = {
      {"opt/isr/variables", "B540A530-6978-4DA7-91CB-7207D764D262 LastBoot 39\n"},
      {"opt/isr/policy", "0x4000"},
      {"opt/isr/fv-network", "0xFFF10000"},
      {"opt/isr/entries", "A.ENTRY(0) [9B3ADA4F-AE56-4C24-8DEA-F03B7558AE50]\n"},
      {"opt/isr/calls", "3"},
      {"opt/isr/stop-before", "1\n"}};
  // Whole maps are compared, so an extra file fails as a missing one does. The damage goes to
  // Patches and the keys to Keys.
  EXPECT_EQ(B.Files, Files);
  EXPECT_EQ(B.MachineOptions, "");
  ASSERT_EQ(B.Patches.size(), 1u);
  // A patch offset counts from the start of flash, and 40 (0x28) is where the signature sits in a
  // firmware volume header.
  EXPECT_EQ(B.Patches[0].Offset, EMU_FV_MAIN_BASE - EMU_FLASH_BASE + 40);
  // Halfway through the second 6 ms stall: a pause of 8 ms, then the two keys.
  const std::map<uint32_t, std::vector<qemu::KeyStroke>> Keys = {{1, {{{}, 4}, {{"ctrl", "home"}, 10}}}};
  EXPECT_EQ(B.Keys, Keys);

  // A null keyboard means no controller at all, which QEMU takes as a machine property; hence the
  // leading comma.
  EXPECT_EQ(scenario::EmulatedBootOf(Read(R"({"keyboard": null})")).MachineOptions, ",i8042=off");
}

struct KeyCase {
  const char *Name;
  const char *Scenario;
  // Keyed by call, counting from 1. A step holds its keys for its number of ms and then idles as
  // long, so it takes twice that number. In the first row poll 3 falls at 15 ms, half way through
  // the third 6 ms stall: the pause of 7 ends at 14, ctrl with 10 at 34, the pause of 8 at 50, and
  // home is due at 51.
  std::map<uint32_t, std::vector<qemu::KeyStroke>> Keys;
};

// Keys land at their times to within 1 ms; a press the scenario does not release is let
// go half way to the next key (at most 10 ms later), one it releases at that time.
const KeyCase KEY_CASES[] = {
    {"apart, never released", R"({"keyboard": {"keys": [{"poll": 3, "keys": ["ctrl"]}, {"poll": 9, "keys": ["home"]}]}})",
     {{1, {{{}, 7}, {{"ctrl"}, 10}, {{}, 8}, {{"home"}, 10}}}}},
    {"released by the scenario",
     R"({"keyboard": {"keys": [{"poll": 2, "keys": ["home"]}, {"poll": 4, "keys": ["home-release"]}, {"poll": 6, "keys": ["ctrl"]}]}})",
     {{1, {{{}, 4}, {{"home"}, 12}, {{"ctrl"}, 10}}}}},
    {"close together", R"({"keyboard": {"keys": [{"at_ms": 2, "keys": ["ctrl"]}, {"at_ms": 5, "keys": ["w"]}]}})",
     {{1, {{{}, 1}, {{"ctrl"}, 1}, {{"w"}, 10}}}}},
    {"in the second call", R"({"calls": [{}, {"keys": [{"at_ms": 0, "bytes": "E0 6C"}]}]})",
     {{2, {{{"home"}, 10}}}}},
};

TEST(EmulatedMachine, KeysBecomeStrokesOnTheVirtualClock) {
  for (const KeyCase &Case : KEY_CASES) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(scenario::EmulatedBootOf(Read(Case.Scenario)).Keys, Case.Keys);
  }
}

}  // namespace
