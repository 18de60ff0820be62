// An integrator's own build, from the documents alone: a ROM layout file written from
// examples/areas.json, the shipped isr_module.ffs and that file put into the volumes of
// examples/flash.json, and the result checked with `isr image check`, as
// docs/integration.md walks through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/emu_artifacts.h"
#include "tests/support/run_isr.h"

namespace {

using tool::RunIsr;

const std::string EXAMPLES = std::string(ISR_SOURCE_DIR) + "/examples";
constexpr uint32_t FLASH_BASE = 0xFFF00000;
constexpr uint32_t FV_MAIN = 0xFFF20000;   // marked for validation in areas.json
constexpr uint32_t FV_BOOT = 0xFFF80000;
constexpr uint32_t FVH_OFFSET = 40;

std::vector<uint8_t> Read(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), {}};
}

class IntegratorKit : public testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/isr-kit-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
    Module = emu::ArtifactPath("isr_module.ffs");
    ASSERT_TRUE(std::filesystem::exists(Module)) << "the shipped FFS file has not been built";
    const auto Layout = RunIsr("ffs rom-layout " + EXAMPLES + "/areas.json -o areas.ffs", Dir);
    ASSERT_EQ(Layout.Status, 0) << Layout.Output;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // Where a volume of own.rom holds the module's file, as `isr image inspect` says.
  uint32_t ModuleFileAddress() {
    const auto Inspect = RunIsr("image inspect own.rom", Dir);
    const size_t Line = Inspect.Output.find("BE16B71C-A5CA-4B00-A559-BBD6DA2E2B80  PEIM");
    EXPECT_NE(Line, std::string::npos) << Inspect.Output;
    if (Line == std::string::npos) return 0;
    return static_cast<uint32_t>(std::stoul(Inspect.Output.substr(Inspect.Output.find(" at 0x", Line) + 4), nullptr, 16));
  }

  tool::Ran Build(const std::string &Flash, const std::string &ModuleFile, const std::string &Rom) {
    return RunIsr("image build " + Flash + " -o " + Rom + " --input rom-layout=areas.ffs --input module=" + ModuleFile,
                  Dir);
  }

  std::string Dir, Module;
};

TEST_F(IntegratorKit, TheShippedFileAndTheRomLayoutFileMakeAnImageTheModuleBootsNormally) {
  const auto Built = Build(EXAMPLES + "/flash.json", Module, "own.rom");
  ASSERT_EQ(Built.Status, 0) << Built.Output;
  const auto Inspect = RunIsr("image inspect own.rom", Dir);
  EXPECT_EQ(Inspect.Status, 0) << Inspect.Output;
  EXPECT_NE(Inspect.Output.find("module's ROM area list: built, 3 records"), std::string::npos) << Inspect.Output;
  EXPECT_NE(Inspect.Output.find("malformed: nothing"), std::string::npos) << Inspect.Output;

  const auto Check = RunIsr("image check own.rom --fv-network 0xFFF00000", Dir);
  EXPECT_EQ(Check.Status, 0) << Check.Output;
  for (const char *Read : {"0xFFF00028", "0xFFF20028", "0xFFF80028"}) {
    EXPECT_NE(Check.Output.find(std::string("read in place at ") + Read), std::string::npos) << Check.Output;
  }
  EXPECT_NE(Check.Output.find("verdict: no recovery"), std::string::npos) << Check.Output;

  // The areas file is in force: FV_MAIN, marked in it, damaged gives recovery.
  std::vector<uint8_t> Rom = Read(Dir + "/own.rom");
  ASSERT_EQ(Rom.size(), 0x100000u);
  Rom[FV_MAIN - FLASH_BASE + FVH_OFFSET] ^= 0xFF;
  std::ofstream(Dir + "/damaged.rom", std::ios::binary).write(reinterpret_cast<const char *>(Rom.data()), Rom.size());
  const auto Damaged = RunIsr("image check damaged.rom --fv-network 0xFFF00000", Dir);
  EXPECT_EQ(Damaged.Status, 1) << Damaged.Output;
  EXPECT_NE(Damaged.Output.find("FV-0xFFF20000 corrupt detected"), std::string::npos) << Damaged.Output;
}

// For a volume tool that does not rebase: the file rebased by `isr ffs rebase` to the
// address it takes, in a volume that does not execute in place, gives the same image as
// the volume isr rebases itself.
TEST_F(IntegratorKit, ARebasedFileInAPlainVolumeEqualsTheVolumeRebasedInPlace) {
  const std::vector<uint8_t> Text = Read(EXAMPLES + "/flash.json");
  std::string Flash(Text.begin(), Text.end());
  const std::string Xip = ", \"execute_in_place\": true";
  ASSERT_NE(Flash.find(Xip), std::string::npos);
  Flash.erase(Flash.find(Xip), Xip.size());
  std::ofstream(Dir + "/plain.json") << Flash;

  // The TE file and the PE32 one alike.
  for (const std::string &Shipped : {Module, emu::ArtifactPath("isr_module_pe32.ffs")}) {
    SCOPED_TRACE(Shipped);
    ASSERT_TRUE(std::filesystem::exists(Shipped));
    ASSERT_EQ(Build(EXAMPLES + "/flash.json", Shipped, "own.rom").Status, 0);
    const uint32_t Address = ModuleFileAddress();
    EXPECT_GT(Address, FV_BOOT);
    const auto Rebased =
        RunIsr("ffs rebase " + Shipped + " --address " + std::to_string(Address) + " -o module.xip.ffs", Dir);
    ASSERT_EQ(Rebased.Status, 0) << Rebased.Output;
    ASSERT_EQ(Build("plain.json", "module.xip.ffs", "plain.rom").Status, 0);
    EXPECT_EQ(Read(Dir + "/plain.rom"), Read(Dir + "/own.rom"));
    // The shipped file as it stands, unrebased, is another image.
    ASSERT_EQ(Build("plain.json", Shipped, "unrebased.rom").Status, 0);
    EXPECT_NE(Read(Dir + "/unrebased.rom"), Read(Dir + "/own.rom"));
  }
}

TEST_F(IntegratorKit, InputsThatCannotBeUsedAreRefusedWithTheReason) {
  ASSERT_EQ(Build(EXAMPLES + "/flash.json", Module, "own.rom").Status, 0);
  // 8 bytes past where the volume puts it: the file's data is off the alignment it asks.
  const std::string Misplaced = std::to_string(ModuleFileAddress() + 8);
  std::ofstream(Dir + "/short.ffs") << "not an FFS file";
  std::ofstream(Dir + "/bad-areas.json") << R"({"areas": [{"volume": "FV_MAIN"}]})";
  const struct {
    std::string Arguments;
    const char *Says;
  } CASES[] = {
      {"ffs rebase short.ffs --address 0xFFF80000 -o x.ffs", "shorter than a file header"},
      {"ffs rebase " + Module + " --address " + Misplaced + " -o x.ffs", "alignment its attributes ask"},
      {"ffs rom-layout bad-areas.json -o x.ffs", "areas[0].volume: no volume is named \"FV_MAIN\""},
      {"image build " + EXAMPLES + "/flash.json -o x.rom --input rom-layout=areas.ffs --input module=short.ffs",
       "volumes[2].files[1]: input \"module\": not a valid FFS file"},
  };
  for (const auto &C : CASES) {
    const auto R = RunIsr(C.Arguments, Dir);
    EXPECT_EQ(R.Status, 2) << C.Arguments << "\n" << R.Output;
    EXPECT_NE(R.Output.find(C.Says), std::string::npos) << C.Arguments << "\n" << R.Output;
  }
}

}  // namespace
