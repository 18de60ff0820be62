// The flash map of the emulated machine's image is well-formed XML (xmllint parses it)
// with one band per volume and per ROM layout area, coloured by the sweep's verdicts.
#include "tools/image_tools/flash_map.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "tests/support/emu_artifacts.h"
#include "tools/image_tools/check.h"

namespace {

std::string Shell(const std::string &Command) {
  std::string Out;
  if (FILE *P = popen(Command.c_str(), "r")) {
    std::array<char, 256> Buffer;
    while (fgets(Buffer.data(), Buffer.size(), P) != nullptr) Out += Buffer.data();
    if (pclose(P) != 0) Out += " (failed)";
  }
  while (!Out.empty() && Out.back() == '\n') Out.pop_back();
  return Out;
}

TEST(FlashMap, EmulatorImageMapParsesAndHoldsABandPerVolumeAndArea) {
  const std::vector<uint8_t> Image = emu::ReadArtifact("isr_emu.rom");
  ASSERT_FALSE(Image.empty()) << "the flash image has not been built";
  const image_tools::Inspection I = image_tools::Inspect(Image);
  const image_tools::SweepResult S = image_tools::Sweep(Image, {.FvNetwork = 0xFFF00000});
  const std::string Svg = image_tools::RenderFlashMap(I, image_tools::ModuleRomAreas(Image), &S);
  char Path[] = "/tmp/isr-map-XXXXXX";
  const int Fd = mkstemp(Path);
  ASSERT_GE(Fd, 0);
  std::ofstream(Path) << Svg;
  const std::string Query = "xmllint --xpath \"count(//*[local-name()='g'][@data-kind='";
  EXPECT_EQ(Shell("xmllint --noout " + std::string(Path) + " 2>&1"), "");
  EXPECT_EQ(Shell(Query + "volume'])\" " + Path), std::to_string(I.Volumes.size()));
  EXPECT_EQ(Shell(Query + "area'])\" " + Path), std::to_string(I.Layout->Areas.size()));
  EXPECT_EQ(Shell(Query + "area'][@data-marked='yes'])\" " + Path), "3");
  // FV_MAIN's band is red: damage there is recovery; FV_DATA's green.
  EXPECT_EQ(Shell("xmllint --xpath \"string(//*[local-name()='g'][@data-kind='area'][@data-address='0xFFF10000']/@data-verdict)\" " +
                std::string(Path)), "damage: recovery");
  EXPECT_EQ(Shell("xmllint --xpath \"string(//*[local-name()='g'][@data-kind='area'][@data-address='0xFFF30000']/@data-verdict)\" " +
                std::string(Path)), "damage: no recovery");
  unlink(Path);
  close(Fd);
}

}  // namespace
