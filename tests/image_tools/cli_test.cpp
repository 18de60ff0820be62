// The subcommands as integrators run them: exit statuses (0 no recovery, 1 recovery,
// 2 an input it cannot use) and a message that names the fault's place.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/image_tools/descriptor_image.h"
#include "tests/support/emu_artifacts.h"
#include "tests/support/run_isr.h"
#include "tools/flash_image/flash_image.h"
#include "tools/flash_image/rom_layout.h"

namespace {

using tool::Ran;

// Redirect: where stdout and stderr go ("2>&1": both into Output).
Ran RunIsr(const std::string &Arguments, const std::string &Redirect = "2>&1") {
  // Arguments go to the shell unquoted, so a path in them must hold no spaces or shell characters;
  // the names that Write and mkdtemp produce here have none. Redirect comes last and applies to
  // the whole command.
  return tool::RunShell(tool::IsrPath() + " " + Arguments + " " + Redirect);
}

// Gives a test its own copy of the built flash image and its own scratch directory, so file names
// need to differ only within one test.
class Cli : public testing::Test {
 protected:
  void SetUp() override {
    Image = emu::ReadArtifact("isr_emu.rom");
    ASSERT_FALSE(Image.empty()) << "the flash image has not been built";
    // A writable array, because mkdtemp replaces the six X's in place with the name it created.
    char Template[] = "/tmp/isr-cli-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
  }
  // Also removes what the commands themselves wrote into Dir. GoogleTest runs this after a failed
  // ASSERT too, so a failing test leaves no files behind.
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::string Write(const std::string &Name, const std::vector<uint8_t> &Bytes) {
    const std::string Path = Dir + "/" + Name;
    // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
    // closes the file before a command can open it. Writing the same Name again replaces the
    // contents.
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char *>(Bytes.data()), Bytes.size());
    return Path;
  }

  std::vector<uint8_t> Image;
  std::string Dir;
};

TEST_F(Cli, CheckAnswersWithItsExitStatus) {
  const std::string Good = Write("good.rom", Image);
  std::vector<uint8_t> Damaged = Image;
  // The image is 1 MB and ends at 4 GB, so offset 0 is 0xFFF00000 and this volume is the
  // 0xFFF10000 named in the expected message.
  Damaged[0x10000 + 40] ^= 0xFF;  // FV_MAIN's signature
  const std::string Bad = Write("bad.rom", Damaged);

  const Ran Normal = RunIsr("image check " + Good + " --fv-network 0xFFF00000");
  EXPECT_EQ(Normal.Status, 0) << Normal.Output;
  EXPECT_NE(Normal.Output.find("verdict: no recovery"), std::string::npos) << Normal.Output;
  const Ran Recovery = RunIsr("image check " + Bad + " --fv-network 0xFFF00000");
  EXPECT_EQ(Recovery.Status, 1) << Recovery.Output;
  EXPECT_NE(Recovery.Output.find("FV-0xFFF10000 corrupt detected"), std::string::npos) << Recovery.Output;
  const Ran NoNumber = RunIsr("image check " + Good + " --fv-network 0xFFF0000G");
  EXPECT_EQ(NoNumber.Status, 2);
  EXPECT_NE(NoNumber.Output.find("--fv-network 0xFFF0000G"), std::string::npos) << NoNumber.Output;
  // A file that cannot be read must give 2, not 1, or a script would take a mistyped path for a
  // recovery verdict.
  EXPECT_EQ(RunIsr("image check " + Dir + "/missing.rom --fv-network 0").Status, 2);
}

TEST_F(Cli, BadInputsExitWithTwoAndSayWhere) {
  struct Case {
    std::string Arguments;
    const char *Says;
  };
  // Keeps 48 bytes of the header, so the data ends just where the two-byte header length, cleared
  // in Zero below, would begin.
  std::vector<uint8_t> Cut(Image.begin(), Image.begin() + 0x10030);  // inside FV_MAIN's header
  // The top 1,000,000 bytes: the boot volume and its layout file are all there.
  const std::vector<uint8_t> Truncated(Image.end() - 1000000, Image.end());
  std::vector<uint8_t> Zero = Image;
  Zero[0x20000 + 48] = Zero[0x20000 + 49] = 0;  // FV_RECOVERY's header length
  // The Write calls run while this array is initialised, so the files all exist before the first
  // command starts. Different contents therefore need different names. The truncated size is
  // 1,000,000 = 0xF4240, which is 15 steps of 64 KB and 0x4240 bytes over.
  const Case CASES[] = {
      {"image inspect " + Write("cut.rom", Cut), "volume header at 0x10000 cut short"},
      {"image inspect " + Write("zero.rom", Zero), "malformed at 0x20030: volume at 0x20000: header length 0"},
      {"cmos decode " + Write("odd.bin", std::vector<uint8_t>(100, 0)), "100 bytes: a dump holds 128"},
      {"cmos decode " + Write("odd.txt", {'a', '0', ':', ' ', 'z', 'z', '\n'}), "line 1: \"zz\""},
      {"image build " + Write("bad.json", {'{', '}'}) + " -o " + Dir + "/x.rom", "layout: \"size\" is missing"},
      {"image map " + Write("good2.rom", Image) + " -o " + Dir + "/m.svg --sweep", "--sweep needs --fv-network"},
      // What inspect refuses, map refuses; a truncated image is no flash image anywhere.
      {"image map " + Write("cut2.rom", Cut) + " -o " + Dir + "/m.svg", "volume header at 0x10000 cut short"},
      {"image check " + Write("short.rom", Truncated) + " --fv-network 0xFFF00000", "in 64 KB steps; this one has 0xF4240"},
      {"image sweep " + Write("short2.rom", Truncated) + " --fv-network 0xFFF00000", "in 64 KB steps"},
      {"image inspect " + Write("short3.rom", Truncated), "in 64 KB steps"},
      {"image map " + Write("short4.rom", Truncated) + " -o " + Dir + "/m.svg", "in 64 KB steps"},
  };
  for (const Case &C : CASES) {
    const Ran R = RunIsr(C.Arguments);
    EXPECT_EQ(R.Status, 2) << C.Arguments << "\n" << R.Output;
    EXPECT_NE(R.Output.find(C.Says), std::string::npos) << C.Arguments << "\n" << R.Output;
  }
}

TEST_F(Cli, InspectNamesWhatIsMalformedOnStderr) {
  std::vector<uint8_t> Damaged = Image;
  // One changed byte gives two findings below, since the header checksum also covers the
  // signature: 0x10000 + 40 is 0x10028, and the checksum field is at 0x10032.
  Damaged[0x10000 + 40] ^= 0xFF;  // FV_MAIN's signature
  const std::string Rom = Write("bad.rom", Damaged);
  const Ran Out = RunIsr("image inspect " + Rom, "2>/dev/null");
  // The order matters: stderr is first pointed at the captured output, then stdout alone is
  // discarded. Reversed, both would go to /dev/null and Err would be empty.
  const Ran Err = RunIsr("image inspect " + Rom, "2>&1 >/dev/null");
  EXPECT_EQ(Out.Status, 2);
  EXPECT_EQ(Out.Output.find("malformed"), std::string::npos) << Out.Output;
  // Compared whole rather than searched, so an extra line on stderr fails the test too.
  EXPECT_EQ(Err.Output,
            "isr: image inspect: malformed at 0x10028: volume at 0x10000: no \"_FVH\" signature\n"
            "isr: image inspect: malformed at 0x10032: volume at 0x10000: header checksum bad\n");
  EXPECT_NE(RunIsr("image inspect " + Write("good.rom", Image)).Output.find("malformed: nothing"), std::string::npos);
}

// --strict: the project's image leaves damage to its boot volume unnoticed (the module
// reads the layout from it, and an unreadable layout checks nothing). An image laid out
// to be covered, FV_NETWORK the boot volume itself and every other volume marked, passes.
TEST_F(Cli, StrictFailsWhereDamageGoesUnnoticed) {
  flash_image::RomLayout Layout;
  Layout.Areas = {flash_image::MakeRomArea(0xFFFC0000, ROM_AREA_VALIDATE_FV),
                  flash_image::MakeRomArea(0xFFFD0000, ROM_AREA_VALIDATE_FV)};
  flash_image::Volume Boot{.Length = 0x20000};
  Boot.Files.push_back(flash_image::RomLayoutFile(Layout));
  // 0x40000 bytes ending at 4 GB start at 0xFFFC0000. The two marked areas are thus offsets 0 and
  // 0x10000, and Boot at 0x20000 is 0xFFFE0000, the address passed as FV_NETWORK below.
  flash_image::Image Covered(0x40000);
  Covered.AddVolume(0, flash_image::Volume{});
  Covered.AddVolume(0x10000, flash_image::Volume{});
  Covered.AddVolume(0x20000, Boot);
  // Own and Good hold everything after the subcommand, so the loop can put either command in front
  // of them.
  const std::string Own = Write("own.rom", Image) + " --fv-network 0xFFF00000 --strict";
  const std::string Good = Write("covered.rom", Covered.Data()) + " --fv-network 0xFFFE0000 --strict";

  for (const char *Command : {"image check ", "image sweep "}) {
    const Ran Fails = RunIsr(Command + Own);
    // Status 1, not 2: the image is usable and passes without --strict, as the last check shows,
    // but the strict demand is not met.
    EXPECT_EQ(Fails.Status, 1) << Command << Fails.Output;
    EXPECT_NE(Fails.Output.find("unnoticed: area 4 FV_BOOT 0xFFFE0000 marked, signature byte"), std::string::npos)
        << Fails.Output;
    const Ran Passes = RunIsr(Command + Good);
    EXPECT_EQ(Passes.Status, 0) << Command << Passes.Output;
    EXPECT_NE(Passes.Output.find("strict: damage to FV_NETWORK, to every marked area and to the boot volume is caught"),
              std::string::npos)
        << Passes.Output;
  }
  // Without --strict the same images pass.
  EXPECT_EQ(RunIsr("image check " + Write("own2.rom", Image) + " --fv-network 0xFFF00000").Status, 0);
}

// A whole 16 MB SPI dump as flash.rom_file, FV_NETWORK below the window in the Platform
// Data region: the boot reads it where the board does (FREG1 from the descriptor) and
// boots normally; inspect lists the regions.
TEST_F(Cli, WholeDumpBootsAsTheBoardDoes) {
  descriptor_image::Bytes Part = descriptor_image::Build(descriptor_image::PARTS[1]);
  flash_image::Image Network(0x10000);
  Network.AddVolume(0, flash_image::Volume{});
  // Flash offset 0x700000 is where the module looks for 0xFE800000. It counts from 0xFF000000,
  // giving -0x800000, and adds the BIOS region's base 0xF00000 from the descriptor. The signature
  // 40 bytes in is then read at 0x700028.
  std::copy(Network.Data().begin(), Network.Data().end(), Part.begin() + 0x700000);
  const std::string Rom = Write("part.bin", Part);
  // The rom_file name is relative and must match the name given to Write above; both files lie in
  // Dir.
  const std::string Scenario = R"({"flash": {"rom_file": "part.bin"}, "pcd": {"fv_network": "0xFE800000"}})";
  const Ran Boot = RunIsr("boot " + Write("whole.json", {Scenario.begin(), Scenario.end()}));
  EXPECT_EQ(Boot.Status, 0) << Boot.Output;
  EXPECT_NE(Boot.Output.find("Boot path: 0 (normal"), std::string::npos) << Boot.Output;
  const Ran Check = RunIsr("image check " + Rom + " --fv-network 0xFE800000");
  EXPECT_EQ(Check.Status, 0) << Check.Output;
  EXPECT_NE(Check.Output.find("read through SPI at flash 0x00700028 (image offset 0x700028 in the Platform Data region"),
            std::string::npos)
      << Check.Output;

  const Ran Inspect = RunIsr("image inspect " + Rom);
  EXPECT_EQ(Inspect.Status, 0) << Inspect.Output;
  // Regions are listed by number, not address, so GbE follows the Intel ME region that lies above
  // it. Limits are inclusive: 0x3000 to 0x6FFFFF is 0x6FD000 bytes, or 7156 KB.
  EXPECT_NE(Inspect.Output.find("flash descriptor: 5 region records at 0x40\n"
                                "  region 0  Flash Descriptor  00000000 - 00000FFF  4 KB\n"
                                "  region 1  BIOS              00F00000 - 00FFFFFF  1 MB\n"
                                "  region 2  Intel ME          00003000 - 006FFFFF  7156 KB\n"
                                "  region 3  GbE               00001000 - 00002FFF  8 KB\n"
                                "  region 4  Platform Data     00700000 - 00EFFFFF  8 MB\n"),
            std::string::npos)
      << Inspect.Output;
}

}  // namespace
