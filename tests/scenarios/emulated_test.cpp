// What of a scenario reaches the emulated machine: every file of scenarios/ is either
// expressed as fw_cfg files (and then booted on QEMU by the e2e label) or refused with the
// field the machine lacks, never cut down.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "firmware/emu/emu_layout.h"
#include "tools/scenario/emulated.h"

namespace {

scenario::Scenario Read(const std::string &Text) { return scenario::ReadScenario(Text); }

// A file that cannot be opened gives an empty string here, not an error, so the failure shows up
// only when the text is read as a scenario.
std::string FileText(const std::filesystem::path &Path) {
  std::ifstream In(Path);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// Whether EmulatedBootOf returns or throws is compared with the ISR_QEMU_SCENARIOS list for each
// file, so the list and the converter have to change together. A newly expressible scenario fails
// here until it is listed, and a listed one fails once the converter refuses it.
TEST(EmulatedMachine, ExpressesExactlyTheFilesItsSuiteBoots) {
  std::set<std::string> Listed;
  std::istringstream Names(ISR_QEMU_SCENARIOS);
  // The list is split at commas with nothing trimmed, and the pieces are compared with file stems,
  // so its entries need to be written without spaces or the .json ending.
  for (std::string Name; std::getline(Names, Name, ',');) Listed.insert(Name);
  for (const auto &Entry : std::filesystem::directory_iterator(ISR_SCENARIOS_DIR)) {
    const std::string Name = Entry.path().stem().string();
    SCOPED_TRACE(Name);
    // The file is read outside the try block, so an error in the scenario text itself fails the
    // test and is not taken for a refusal by the emulated machine.
    const scenario::Scenario S = Read(FileText(Entry.path()));
    try {
      scenario::EmulatedBootOf(S);
      EXPECT_TRUE(Listed.count(Name)) << "expressible, but not booted on QEMU";
    } catch (const scenario::ScenarioError &E) {
      EXPECT_FALSE(Listed.count(Name)) << E.what();
      EXPECT_FALSE(E.Field.empty());
    }
  }
}

struct Refusal {
  const char *Scenario;
  const char *Field;
};

// Field is matched in full, and list positions count from zero: in the calls row the first call is
// empty and acceptable, so the error has to name calls[1].
const Refusal REFUSALS[] = {
    {R"({"pch": {"p2sb_hidden": true}})", "pch.p2sb_hidden"},
    {R"({"keyboard": {"keys": [{"poll": 2, "keys": ["ctrl"]}]}})", "keyboard.keys[0]"},
    {R"({"variables": [{"guid": "B540A530-6978-4DA7-91CB-7207D764D262", "name": "LastBoot", "data": "FF"}]})",
     "variables[0].data"},
    {R"({"calls": [{}, {"top_swap": {"bus0": 16, "bus80": 16}}]})", "calls[1].top_swap"},
    {R"({"foundation": {"faults": [{"service": "CreateHob", "status": "EFI_OUT_OF_RESOURCES"}]}})",
     "foundation.faults"},
    {R"({"flash": {"damage": [{"op": "rom-layout-signature"}]}})", "flash.damage[0]"},
    {R"({"calls": 65})", "calls"},
};

TEST(EmulatedMachine, RefusesWhatItCannotExpressByName) {
  for (const Refusal &R : REFUSALS) {
    try {
      scenario::EmulatedBootOf(Read(R.Scenario));
      // This records a failure without leaving the loop, so the remaining rows are still tried.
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
  // The maps are compared whole, so an additional file fails as surely as a missing one. The
  // list-like files (variables, entries) end each line with a newline, while the single values
  // carry none.
  const std::map<std::string, std::string> Files = {
      {"opt/isr/variables", "B540A530-6978-4DA7-91CB-7207D764D262 LastBoot 39\n"},
      {"opt/isr/policy", "0x4000"},
      {"opt/isr/fv-network", "0xFFF10000"},
      {"opt/isr/entries", "A.ENTRY(0) [9B3ADA4F-AE56-4C24-8DEA-F03B7558AE50]\n"},
      {"opt/isr/calls", "3"}};
  EXPECT_EQ(B.Files, Files);
  EXPECT_EQ(B.MachineOptions, "");
  ASSERT_EQ(B.Patches.size(), 1u);
  // A patch offset counts from the start of the flash image, hence the subtraction of the flash
  // base. The signature lies 40 bytes into a volume header, after a 16-byte zero vector, a 16-byte
  // GUID and an 8-byte length.
  EXPECT_EQ(B.Patches[0].Offset, EMU_FV_MAIN_BASE - EMU_FLASH_BASE + 40);
  ASSERT_EQ(B.Keys.size(), 1u);
  EXPECT_EQ(B.Keys[0].Call, 1u);
  // Poll 2 comes after one whole stall of 6 ms, and half of the next adds 3 ms, which gives 9 ms.
  EXPECT_DOUBLE_EQ(B.Keys[0].DelayMs, 9.0);  // halfway through the second 6 ms stall

  EXPECT_EQ(scenario::EmulatedBootOf(Read(R"({"keyboard": null})")).MachineOptions, ",i8042=off");
}

}  // namespace
