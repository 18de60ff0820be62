// Scenario fields booted on the workbench: each damage, layout edit, SPI, PCH and fault
// field reaches the module, which answers differently with it than without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "fv_integrity/rom_area_list.h"
#include "tools/scenario/boot.h"
#include "tools/scenario/expectation.h"
#include "tools/scenario/report.h"
#include "tests/support/file_text.h"

namespace {

// The text of scenarios/NAME.json.
std::string ScenarioText(const std::string &Name) {
  return files::FileText(std::string(ISR_SCENARIOS_DIR) + "/" + Name + ".json");
}

// The last call's boot path word and the condition that decided it ("-" for none).
std::pair<std::string, std::string> Answer(const std::string &File, const std::vector<std::string> &Settings) {
  const scenario::Scenario S = scenario::ReadScenario(ScenarioText(File), Settings);
  const scenario::BootReport R = scenario::MakeReport(S, scenario::RunBoot(S, scenario::FlashContentOf(S, "")));
  if (R.Calls.empty() || !R.Calls.back().BootPath) return {"none", "-"};
  return {scenario::BootPathWord(*R.Calls.back().BootPath),
          scenario::DecidingCondition(R.Calls.back()).value_or("-")};
}

struct FieldCase {
  const char *Name;
  const char *File;
  std::vector<std::string> Settings;
  const char *Path;
  const char *Condition;
};
void PrintTo(const FieldCase &Case, std::ostream *Out) { *Out << Case.Name; }

const FieldCase FIELD_CASES[] = {
    // Damage by any name or address; FV_DATA is listed but not marked, so it is not checked.
    {"FvDataSignatureUnmarked", "normal", {R"(flash.damage=[{"op": "signature", "volume": "FV_DATA"}])"}, "normal", "-"},
    {"PatchByAddress", "normal", {R"(flash.damage=[{"op": "patch", "address": "0xFFF10028", "bytes": "00"}])"},
     "recovery", "IsFvCorrupted"},
    {"PatchByAreaName", "normal", {R"(flash.damage=[{"op": "patch", "area": "FV_MAIN", "offset": "0x28", "bytes": "00"}])"},
     "recovery", "IsFvCorrupted"},
    // Layout edits: the records the module walks, where they point and what they ask.
    {"LayoutMarksFvData", "normal",
     {R"(flash.damage=[{"op": "layout", "area": "FV_DATA", "attributes": "0x08"}, {"op": "signature", "volume": "FV_DATA"}])"},
     "recovery", "IsFvCorrupted"},
    {"LayoutUnmarksFvMain", "fv-main-corrupt",
     {R"(flash.damage=[{"op": "signature", "volume": "FV_MAIN"}, {"op": "layout", "area": "FV_MAIN", "attributes": 0}])"},
     "normal", "-"},
    {"LayoutRecordPointsElsewhere", "normal",
     {R"(flash.damage=[{"op": "layout", "area": "FV_MAIN", "address": "0xFFF30000"}, {"op": "signature", "volume": "FV_DATA"}])"},
     "recovery", "IsFvCorrupted"},
    {"LayoutEntryCountCut", "fv-main-corrupt",
     {R"(flash.damage=[{"op": "signature", "volume": "FV_MAIN"}, {"op": "layout", "entry_count": 1}])"}, "normal", "-"},
    {"LayoutEntrySizeShort", "fv-main-corrupt",
     {R"(flash.damage=[{"op": "signature", "volume": "FV_MAIN"}, {"op": "layout", "entry_size": 32}])"}, "normal", "-"},
    // FV_NETWORK below the window is read through the BIOS region's base.
    {"FvNetworkBelowTheWindowMissesThePart", "normal", {"pcd.fv_network=0xFE800000"}, "recovery", "IsFvCorrupted"},
    {"BiosBaseBringsTheReadOntoTheVolume", "spi-bios-base", {}, "normal", "-"},
    // Several configuration HOBs: only the one keyed to this PCH counts.
    {"ConfigTableOfAnotherPch", "config-tables", {R"(pch.config_table=[{"policy": "0x4000", "key": "0x1234"}])"}, "normal", "-"},
    {"ConfigTableSecondOfTwo", "config-tables", {}, "recovery", "IsRecoveryHotKeyPressed"},
    // A fault tied to a variable fails that variable's reads only.
    {"VariableFaultOnLastBoot", "last-boot-read-fails", {}, "recovery", "IsRecoveryHotKeyPressed"},
    {"VariableFaultOnAnotherName", "last-boot-read-fails",
     {R"(foundation.faults=[{"service": "GetVariable", "variable": "Other", "status": "EFI_DEVICE_ERROR"}])"}, "normal", "-"},
    {"VariableFaultOnTheSecondReadOnly", "last-boot-read-fails",
     {R"(foundation.faults=[{"service": "GetVariable", "variable": "LastBoot", "status": "EFI_DEVICE_ERROR", "call": 2}])"},
     "normal", "-"},
    {"LaterVariableFaultReplacesTheEarlier", "last-boot-read-fails",
     {R"(calls=[{"faults": [{"service": "GetVariable", "variable": "LastBoot", "status": "EFI_DEVICE_ERROR", "call": 5}]}])"},
     "normal", "-"},
    {"VariableFaultOnTheCapsule", "media-capsule",
     {R"(foundation.faults=[{"service": "GetVariable", "variable": "KelMediaCapsuleVariableName", "status": "EFI_DEVICE_ERROR"}])"},
     "normal", "-"},
};

class ScenarioFields : public testing::TestWithParam<FieldCase> {};

TEST_P(ScenarioFields, ReachTheModule) {
  const FieldCase &Case = GetParam();
  EXPECT_EQ(Answer(Case.File, Case.Settings), std::make_pair(std::string(Case.Path), std::string(Case.Condition)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScenarioFields, testing::ValuesIn(FIELD_CASES),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// Bytes a patch or layout edit writes where the module never looks: past the first 64 KB
// of the 128 KB boot volume, and the area size of a record.
TEST(ScenarioDamage, WritesAnywhereInsideTheVolumeAndTheRecordSize) {
  const scenario::Scenario S = scenario::ReadScenario(
      R"({"flash": {"damage": [{"op": "patch", "volume": "FV_BOOT", "offset": "0x1FFF8", "bytes": "01 02 03 04 05 06 07 08"},
                               {"op": "layout", "area": "FV_DATA", "size": "0x1234"}]}})");
  const scenario::FlashContent Flash = scenario::FlashContentOf(S, "");
  const uint32_t Boot = Flash.VolumeOffsets[0];
  EXPECT_EQ(std::vector<uint8_t>(Flash.Bytes.begin() + Boot + 0x1FFF8, Flash.Bytes.begin() + Boot + 0x20000),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  const uint32_t Table = *Flash.Built->FileOffset(0, ROM_LAYOUT_FILE_GUID) + ROM_LAYOUT_TABLE_OFFSET;
  const uint32_t FvDataRecord = Table + sizeof(ROM_LAYOUT_HEADER) + 3 * sizeof(RomArea);  // the fourth area
  uint32_t Size = 0;
  std::memcpy(&Size, &Flash.Bytes[FvDataRecord + offsetof(RomArea, Address) + 4], sizeof(Size));
  EXPECT_EQ(Size, 0x1234u);
}

// Each service a fault may name, on the call's every use of it, and what the module does
// about it. InstallPpi and ReportStatusCode are ignored by design: their failures show
// only in the Foundation's answer.
struct ServiceFault {
  const char *Service;
  const char *File;  // whose path the fault changes
  const char *Path;  // with the fault
};

const ServiceFault SERVICE_FAULTS[] = {
    {"InstallPpi", "fv-main-corrupt", "recovery"},
    {"LocatePpi", "fv-network-corrupt", "normal"},  // no PCD PPI: FV_NETWORK not checked
    {"GetHobList", "hot-key-policy", "normal"},      // no policy: keyboard not polled
    {"CreateHob", "fv-main-corrupt", "normal"},      // no ROM area list
    {"FfsFindNextVolume", "fv-main-corrupt", "normal"},
    {"FfsFindFileByName", "fv-main-corrupt", "normal"},
    {"ReportStatusCode", "fv-main-corrupt", "recovery"},
    {"GetVariable", "hot-key-not-polled", "recovery"},  // LastBoot unreadable: keyboard polled
    {"PcdGet32", "normal", "recovery"},                 // FV_NETWORK at 0: outside the part
};

TEST(ScenarioFaults, EveryServiceAFileMayNameFailsWithItsEffect) {
  std::set<std::string> Covered;
  for (const ServiceFault &F : SERVICE_FAULTS) {
    SCOPED_TRACE(F.Service);
    Covered.insert(F.Service);
    const std::string Fault = std::string(R"(calls=[{"faults": [{"service": ")") + F.Service +
                              R"(", "status": "EFI_DEVICE_ERROR"}]}])";
    const scenario::Scenario S = scenario::ReadScenario(ScenarioText(F.File), {Fault});
    const scenario::BootResult B = scenario::RunBoot(S, scenario::FlashContentOf(S, ""));
    ASSERT_EQ(B.Calls.size(), 1u);
    EXPECT_EQ(scenario::BootPathWord(B.Calls[0].BootPath), F.Path);
    const auto Failed = std::count_if(B.Calls[0].Records.begin(), B.Calls[0].Records.end(), [&](const auto &R) {
      return R.Service == S.Calls[0].Faults[0].Service && R.Status == EFI_DEVICE_ERROR;
    });
    EXPECT_GT(Failed, 0) << "no call of the service answered the fault";
  }
  const std::vector<std::string> Accepted = scenario::FaultServiceNames();
  EXPECT_EQ(Covered, std::set<std::string>(Accepted.begin(), Accepted.end()));
}

// FV_NETWORK read through an SPI controller whose cycle never ends. (Not a file of
// scenarios/: the resource test traces every access of those, and this call makes
// 0x4000000.)
constexpr char NEVER_COMPLETES[] = R"({"pcd": {"fv_network": "0xF7000000"}, "spi": {"fault": "never-completes"}})";

TEST(ScenarioAccessLimit, LongSpiWaitThatNeverEndsStopsAtTheModulesOwnBound) {
  const scenario::Scenario S = scenario::ReadScenario(NEVER_COMPLETES);
  const scenario::BootReport R = scenario::MakeReport(S, scenario::RunBoot(S, scenario::FlashContentOf(S, "")));
  ASSERT_EQ(R.Calls.size(), 1u);
  ASSERT_FALSE(R.Calls[0].Error.has_value()) << *R.Calls[0].Error;
  // The wait gave up, the signature read as zeros: the volume counts as damaged.
  EXPECT_EQ(R.Calls[0].BootPath, 1u);
  EXPECT_EQ(scenario::DecidingCondition(R.Calls[0]), "IsFvCorrupted");
}

TEST(ScenarioAccessLimit, IsAFieldAndEndsTheCallWithTheModelsError) {
  const scenario::Scenario S = scenario::ReadScenario(NEVER_COMPLETES, {"access_limit=0x100000"});
  const scenario::BootResult B = scenario::RunBoot(S, scenario::FlashContentOf(S, ""));
  ASSERT_EQ(B.Calls.size(), 1u);
  ASSERT_TRUE(B.Calls[0].Error.has_value());
  EXPECT_EQ(*B.Calls[0].Error, "did not finish: the call reached its access_limit of 0x100000 hardware accesses");
}

}  // namespace
