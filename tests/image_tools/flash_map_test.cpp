// The flash map of the emulated machine's image is well-formed XML (xmllint parses it)
// with one band per volume and per ROM layout area, coloured by the sweep's verdicts;
// bands and their labels are laid out so that none overprints another.
#include "tools/image_tools/flash_map.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>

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

struct Box {
  double Left, Top, Right, Bottom;
  bool Overlaps(const Box &O) const {
    constexpr double E = 0.01;  // boxes that only touch do not overlap
    return Left < O.Right - E && O.Left < Right - E && Top < O.Bottom - E && O.Top < Bottom - E;
  }
  bool Inside(const Box &O) const { return Left >= O.Left && Right <= O.Right && Top >= O.Top && Bottom <= O.Bottom; }
};

std::map<std::string, std::string> Attributes(const std::string &Tag) {
  std::map<std::string, std::string> A;
  static const std::regex Attribute(R"re(([a-z-]+)="([^"]*)")re");
  for (std::sregex_iterator M(Tag.begin(), Tag.end(), Attribute), End; M != End; ++M) A[(*M)[1]] = (*M)[2];
  return A;
}

struct DrawnBand {
  std::map<std::string, std::string> Group;  // the band's data- attributes
  std::string Fill;
  Box Rect;
  std::vector<Box> Labels;
};

// The bands as drawn: each label line's box from its position, its font size and
// monospace glyphs of 0.6 em, a line being 1 em above its baseline and 0.3 em below.
std::vector<DrawnBand> Bands(const std::string &Svg) {
  std::vector<DrawnBand> Out;
  static const std::regex Group(R"re(<g class="band"([^>]*)>([\s\S]*?)</g>)re");
  static const std::regex Rect(R"re(<rect([^>]*)/>)re");
  static const std::regex Text(R"re(<text([^>]*)>([^<]*)</text>)re");
  for (std::sregex_iterator G(Svg.begin(), Svg.end(), Group), End; G != End; ++G) {
    DrawnBand B;
    B.Group = Attributes((*G)[1]);
    const std::string Body = (*G)[2];
    std::smatch R;
    EXPECT_TRUE(std::regex_search(Body, R, Rect));
    const auto A = Attributes(R[1]);
    B.Fill = A.at("fill");
    B.Rect = {std::stod(A.at("x")), std::stod(A.at("y")), std::stod(A.at("x")) + std::stod(A.at("width")),
              std::stod(A.at("y")) + std::stod(A.at("height"))};
    for (std::sregex_iterator T(Body.begin(), Body.end(), Text); T != End; ++T) {
      const auto TA = Attributes((*T)[1]);
      const std::string Line = (*T)[2];
      const double Size = std::stod(TA.at("font-size")), X = std::stod(TA.at("x")), Y = std::stod(TA.at("y"));
      size_t Glyphs = 0;
      for (unsigned char C : Line) Glyphs += (C & 0xC0) != 0x80;
      B.Labels.push_back({X, Y - Size, X + 0.6 * Size * Glyphs, Y + 0.3 * Size});
    }
    Out.push_back(B);
  }
  return Out;
}

std::string LegendFill(const std::string &Svg, const std::string &Text) {
  const std::regex Key("fill=\"([^\"]*)\"[^>]*/>\n<text[^>]*>" + Text + "</text>");
  std::smatch M;
  return std::regex_search(Svg, M, Key) ? std::string(M[1]) : "";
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

  // Nothing overprints: no two bands (a nested area or the layout file beside its
  // volume, not on it), no two label lines, and each line inside its own band.
  std::vector<DrawnBand> Drawn = Bands(Svg);
  ASSERT_EQ(Drawn.size(), I.Volumes.size() + 1 + I.Layout->Areas.size());
  for (size_t A = 0; A < Drawn.size(); A++) {
    const std::string Which = Drawn[A].Group["data-kind"] + " " + Drawn[A].Group["data-address"];
    EXPECT_FALSE(Drawn[A].Labels.empty()) << Which;
    for (const Box &L : Drawn[A].Labels) EXPECT_TRUE(L.Inside(Drawn[A].Rect)) << Which;
    for (size_t B = A + 1; B < Drawn.size(); B++) {
      const std::string Other = Drawn[B].Group["data-kind"] + " " + Drawn[B].Group["data-address"];
      EXPECT_FALSE(Drawn[A].Rect.Overlaps(Drawn[B].Rect)) << Which << " and " << Other;
      for (const Box &L : Drawn[A].Labels) {
        for (const Box &M : Drawn[B].Labels) EXPECT_FALSE(L.Overlaps(M)) << Which << " and " << Other;
      }
    }
  }

  // Damage to the boot volume costs the ROM area list: a colour of its own, not the
  // harmless green, with its legend entry; no band here has verdicts that differ.
  const std::string Gap = "damage: list not built, marked areas unchecked";
  const std::string GapFill = LegendFill(Svg, "damage here: list not built, marked areas unchecked");
  const std::string Harmless = LegendFill(Svg, "damage here: no recovery");
  ASSERT_FALSE(GapFill.empty());
  EXPECT_NE(GapFill, Harmless);
  for (DrawnBand &B : Drawn) {
    const bool InBootVolume = B.Group["data-address"] == "0xFFFE0000" || B.Group["data-kind"] == "layout";
    EXPECT_EQ(B.Group["data-verdict"] == Gap, InBootVolume) << B.Group["data-address"];
    if (InBootVolume) {
      EXPECT_EQ(B.Fill, GapFill);
    }
  }
  EXPECT_EQ(Svg.find("verdict depends on the damage"), std::string::npos);
}

// Where the damage kinds of one band give different verdicts, the band says so and the
// legend has the entry.
TEST(FlashMap, BandWhoseDamageKindsDisagreeIsMarkedMixed) {
  const std::vector<uint8_t> Image = emu::ReadArtifact("isr_emu.rom");
  ASSERT_FALSE(Image.empty()) << "the flash image has not been built";
  const image_tools::Inspection I = image_tools::Inspect(Image);
  image_tools::SweepResult S = image_tools::Sweep(Image, {.FvNetwork = 0xFFF00000});
  for (image_tools::SweepRow &R : S.Rows) {
    if (R.Target.Address == 0xFFF30000 && R.What == image_tools::Damage::HeaderErased) R.Result.Recovery = true;
  }
  const std::string Svg = image_tools::RenderFlashMap(I, image_tools::ModuleRomAreas(Image), &S);
  size_t Mixed = 0;
  for (DrawnBand &B : Bands(Svg)) {
    Mixed += B.Group["data-verdict"] == "damage: verdict depends on the damage";
    for (const Box &L : B.Labels) EXPECT_TRUE(L.Inside(B.Rect));
  }
  EXPECT_EQ(Mixed, 2u);  // FV_DATA's volume and its area
  EXPECT_NE(LegendFill(Svg, "verdict depends on the damage"), "");
}

}  // namespace
