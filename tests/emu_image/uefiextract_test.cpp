// The emulator's flash images read by an independent parser of the PI formats,
// UEFIExtract (Debian's uefitool-cli): each whole image, with the module as TE and as
// PE32 and the shipped file with its name and version, parses with no message, the boot volume ends with the Volume Top File, and the
// module's image base (for TE, adjusted by its StrippedSize) is the address where its
// image lies in flash.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "firmware/emu/emu_layout.h"
#include "pei/fv_types.h"
#include "tests/support/emu_artifacts.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *MODULE_FILE = "BE16B71C-A5CA-4B00-A559-BBD6DA2E2B80";
constexpr const char *VOLUME_TOP_FILE = "1BA0062E-C779-4582-8566-336AE8F78F09";

// A copy of an image in a fresh folder (UEFIExtract writes beside its input).
class UefiExtract : public testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/isr-uefiextract-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
    for (const char *Rom : {"isr_emu.rom", "isr_emu_pe32.rom", "isr_emu_shipped.rom"}) {
      ASSERT_TRUE(fs::copy_file(emu::ArtifactPath(Rom), Dir / Rom)) << Rom << " has not been built";
    }
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Runs UEFIExtract in the folder; answers what it printed, both streams.
  std::string Run(const std::string &Arguments, const std::string &Rom = "isr_emu.rom") {
    const std::string Command = "cd '" + Dir.string() + "' && UEFIExtract " + Rom + " " + Arguments + " 2>&1";
    FILE *Pipe = popen(Command.c_str(), "r");
    if (Pipe == nullptr) return "popen failed";
    std::string Output;
    char Buffer[512];
    while (fgets(Buffer, sizeof(Buffer), Pipe) != nullptr) Output += Buffer;
    Status = pclose(Pipe);
    return Output;
  }
  std::string Read(const fs::path &Path) {
    std::ifstream In(Path);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
  }

  fs::path Dir;
  int Status = -1;
};

TEST_F(UefiExtract, ParsesTheWholeImageWithNoMessageAndFindsTheVolumeTopFile) {
  for (const std::string Rom : {"isr_emu.rom", "isr_emu_pe32.rom", "isr_emu_shipped.rom"}) {
    SCOPED_TRACE(Rom);
    EXPECT_EQ(Run("report", Rom), "");
    EXPECT_EQ(Status, 0);
    const std::string Report = Read(Dir / (Rom + ".report.txt"));
    ASSERT_FALSE(Report.empty()) << "no report written";
    // The last file of the boot volume: the code, its data ending at 4 GB.
    char Where[64];
    std::snprintf(Where, sizeof(Where), "\\| %08X \\| %08X \\| [0-9A-F]{8} \\| -- ",
                  static_cast<unsigned>(EMU_CODE_BASE - EMU_FLASH_BASE - sizeof(EFI_FFS_FILE_HEADER)),
                  static_cast<unsigned>(EMU_CODE_SIZE + sizeof(EFI_FFS_FILE_HEADER)));
    EXPECT_TRUE(std::regex_search(Report, std::regex(Where + std::string(VOLUME_TOP_FILE) + " \\| Volume Top File")))
        << Report;
    EXPECT_NE(Report.find(std::string("-- ") + MODULE_FILE), std::string::npos) << Report;
  }
  // The shipped file names the module in its user-interface section.
  EXPECT_NE(Read(Dir / "isr_emu_shipped.rom.report.txt").find(std::string(MODULE_FILE) + " | IsRecovery"),
            std::string::npos);
}

// The module file's image section (TE 12h, PE32 10h), its information only: the base
// UEFIExtract computes is where the image's content lies.
TEST_F(UefiExtract, ShowsTheModuleImageBaseAtTheAddressItLiesAt) {
  struct Case {
    const char *Rom, *SectionType, *Base;
  };
  for (const Case &C : {Case{"isr_emu.rom", "12", "Adjusted image base"}, Case{"isr_emu_pe32.rom", "10", "Image base"}}) {
    SCOPED_TRACE(C.Rom);
    EXPECT_EQ(Run(std::string(MODULE_FILE) + " -m info -t " + C.SectionType, C.Rom), "");
    const std::string Info = Read(Dir / (std::string(C.Rom) + ".dump") / "info.txt");
    std::smatch Data, Base;
    ASSERT_TRUE(std::regex_search(Info, Data, std::regex("Data address: ([0-9A-F]+)h"))) << Info;
    ASSERT_TRUE(std::regex_search(Info, Base, std::regex(std::string(C.Base) + ": ([0-9A-F]+)h"))) << Info;
    EXPECT_EQ(Base[1], Data[1]);
    EXPECT_EQ(std::stoul(Base[1], nullptr, 16) >> 16, 0xFFFEu) << "not in the boot volume";
  }
}

}  // namespace
