// What bad input gets from `isr boot`: one clear line on stderr naming the file, the
// field and the reason, exit status 2, and nothing on stdout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/file_text.h"

namespace {

struct BadInput {
  const char *Name;
  const char *Scenario;   // file contents; nullptr: the file does not exist
  // Pasted into a shell command, so "--set pch.series" reaches the tool as two arguments.
  const char *Arguments;  // after the file
  const char *Said;       // part of the one line on stderr
};
void PrintTo(const BadInput &Case, std::ostream *Out) { *Out << Case.Name; }

const BadInput BAD_INPUTS[] = {
    {"MissingFile", nullptr, "", "cannot read: No such file or directory"},
    {"JsonSyntaxError", "{\n  \"pch\": {\n    \"series\": 1,,\n  }\n}", "", "line 3, column 17"},
    {"WrongType", R"({"pch": {"series": "two"}})", "", "pch.series: 'two' is not a decimal or 0x-prefixed number"},
    {"NotABoolean", R"({"pch": {"p2sb_hidden": 1}})", "", "pch.p2sb_hidden: must be true or false, got an integer"},
    {"UnknownFieldWithTheClosestName", R"({"keybaord": {}})", "", "keybaord: unknown field; did you mean keyboard?"},
    {"UnknownVolumeWithTheClosestName", R"({"flash": {"damage": [{"op": "signature", "volume": "FV_MIAN"}]}})", "",
     "flash.damage[0].volume: unknown volume 'FV_MIAN' (FV_NETWORK, FV_MAIN, FV_RECOVERY, FV_DATA, FV_BOOT); did you mean FV_MAIN?"},
    // A number is answered in the base it was written in; the boot volume is 128 KB.
    {"OffsetPastTheBootVolumeInHex", R"({"flash": {"damage": [{"op": "patch", "volume": "FV_BOOT", "offset": "0x20000", "bytes": "00"}]}})",
     "", "flash.damage[0].offset: 0x20000 is larger than 0x1FFFF"},
    {"PatchRunningPastItsVolume", R"({"flash": {"damage": [{"op": "patch", "volume": "FV_MAIN", "offset": "0xFFFF", "bytes": "00 00"}]}})",
     "", "flash.damage[0].bytes: 2 bytes run past the end of the volume (1 fit there)"},
    {"AddressBelowThePart", R"({"flash": {"damage": [{"op": "patch", "address": "0xFFE00000", "bytes": "00"}]}})",
     "", "0xFFE00000 lies below the flash part, which starts at 0xFFF00000"},
    {"LayoutRecordFieldWithoutItsArea", R"({"flash": {"damage": [{"op": "layout", "attributes": 8}]}})", "",
     "flash.damage[0]: name the area whose record changes (area)"},
    {"UnknownConditionWithTheClosestName", R"({"expect": {"path": "recovery", "condition": "IsFvCorupted"}})", "",
     "expect.condition: unknown condition 'IsFvCorupted' (IsRecoveryHotKeyPressed, IsFvCorrupted, RecoveryWhenTopSwap, "
     "AlwaysFalseCheck, IsTopSwapRecovery, IsMediaCapsulePresent); did you mean IsFvCorrupted?"},
    {"ConditionForANormalBoot", R"({"expect": {"path": "normal", "condition": "IsFvCorrupted"}})", "",
     "expect.condition: a normal boot is decided by no condition"},
    {"ExpectDisagreeingWithTheLastCall", R"({"expect": "normal", "calls": [{"expect": "recovery"}]})", "",
     "expect: differs from the last call's expect (calls[0].expect)"},
    {"SecondFaultOnOneService", R"({"foundation": {"faults": [{"service": "CreateHob", "status": "EFI_NOT_FOUND"},
                                                              {"service": "CreateHob", "status": "EFI_NOT_FOUND", "call": 2}]}})",
     "", "foundation.faults[1]: a second fault on the same service"},
    {"VariableOnAnotherService", R"({"foundation": {"faults": [{"service": "CreateHob", "status": "EFI_NOT_FOUND", "variable": "LastBoot"}]}})",
     "", "foundation.faults[0].variable: only a GetVariable fault names a variable"},
    {"BiosBaseNotInPages", R"({"spi": {"bios_base": "0x800"}})", "", "spi.bios_base: 0x800 is not a multiple of 4 KB"},
    {"UnknownNestedField", R"({"keyboard": {"keys": [{"poll": 2, "keys": ["ctrl"], "hold": 3}]}})", "",
     "keyboard.keys[0].hold: unknown field"},
    {"GuidNotInRegistryForm", R"({"variables": [{"guid": "B540A530697845A791CB7207D764D262", "name": "LastBoot", "size": 1}]})",
     "", "variables[0].guid: 'B540A530697845A791CB7207D764D262' is not a GUID in registry form"},
    {"HexOfOddLength", R"({"variables": [{"guid": "B540A530-6978-4DA7-91CB-7207D764D262", "name": "LastBoot", "data": "ABC"}]})",
     "", "variables[0].data: hex string of odd length"},
    {"PollOutsideTheWindow", R"({"keyboard": {"keys": [{"poll": 16, "keys": ["ctrl"]}]}})", "",
     "keyboard.keys[0].poll: 16 is larger than 15"},
    {"RomFileTheFlashCannotMap", R"({"flash": {"rom_file": "small.rom"}})", "",
     "flash.rom_file: " /* path */ },
    {"KeysBetweenCallsWithoutAKeyboard", R"({"keyboard": null, "calls": [{}, {"keys": [{"poll": 1, "keys": ["ctrl"]}]}]})",
     "", "calls[1].keys: the platform has no keyboard controller"},
    {"BadSetting", "{}", "--set pch.series", "--set pch.series: must be FIELD=VALUE"},
    {"SettingOfAnUnknownField", "{}", "--set pch.colour=3", "pch.colour: unknown field"},
};

class BadInputs : public testing::TestWithParam<BadInput> {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directory;
    // within one process the cases run in turn and TearDown clears it.
    Dir = std::filesystem::temp_directory_path() / ("isr-bad-input-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
    // The file exists and is readable, so the ROM case is refused for its 1000 bytes and not for a
    // missing file.
    std::ofstream(Dir / "small.rom") << std::string(1000, '\xFF');
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::filesystem::path Dir;
};

TEST_P(BadInputs, AreRefusedOnOneLineWithStatus2) {
  const BadInput &Case = GetParam();
  const std::filesystem::path File = Dir / "scenario.json";
  if (Case.Scenario != nullptr) std::ofstream(File) << Case.Scenario;
  const std::string Command = std::string(ISR_TOOL) + " boot " + File.string() + " " + Case.Arguments +
                              " >" + (Dir / "out").string() + " 2>" + (Dir / "err").string();
  const int Status = std::system(Command.c_str());
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 2);
  EXPECT_EQ(files::FileText(Dir / "out"), "");
  const std::string Err = files::FileText(Dir / "err");
  EXPECT_EQ(Err.rfind("isr: " + File.string() + ": ", 0), 0u) << Err;
  EXPECT_NE(Err.find(Case.Said), std::string::npos) << Err;
  EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BadInputs, testing::ValuesIn(BAD_INPUTS),
                         CaseName{});

}  // namespace
