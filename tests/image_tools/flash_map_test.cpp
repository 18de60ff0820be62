// The flash map of the emulated machine's image is well-formed XML (xmllint parses it)
// with one band per volume and per ROM layout area, coloured by the sweep's verdicts;
// bands and their labels are laid out so that none overprints another. Whole SPI parts
// of 8, 16 and 32 MB render (rsvg-convert) with every region, volume and area labelled
// in full.
#include "tools/image_tools/flash_map.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "tests/image_tools/descriptor_image.h"
#include "tests/support/emu_artifacts.h"
#include "tests/support/run_isr.h"
#include "tools/image_tools/check.h"
#include "tools/image_tools/image_error.h"

namespace {

std::string Shell(const std::string &Command) {
  const tool::Ran R = tool::RunShell(Command);
  std::string Out = R.Output;
  while (!Out.empty() && Out.back() == '\n') Out.pop_back();
  return R.Status == 0 ? Out : Out + " (failed)";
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
  std::vector<std::string> Lines;
};

// A text line's box from its position, its font size and monospace glyphs of 0.6 em, a
// line being 1 em above its baseline and 0.3 em below.
Box TextBox(const std::map<std::string, std::string> &A, const std::string &Line, double DefaultSize = 11) {
  const double Size = A.count("font-size") ? std::stod(A.at("font-size")) : DefaultSize;
  const double X = std::stod(A.at("x")), Y = std::stod(A.at("y"));
  size_t Glyphs = 0;
  for (unsigned char C : Line) Glyphs += (C & 0xC0) != 0x80;
  return {X, Y - Size, X + 0.6 * Size * Glyphs, Y + 0.3 * Size};
}

// Every text of the picture (band labels, ruler, gaps, legend, titles).
std::vector<std::pair<Box, std::string>> AllTexts(const std::string &Svg) {
  std::vector<std::pair<Box, std::string>> Out;
  static const std::regex Text(R"re(<text([^>]*)>([^<]*)</text>)re");
  for (std::sregex_iterator T(Svg.begin(), Svg.end(), Text), End; T != End; ++T) {
    Out.push_back({TextBox(Attributes((*T)[1]), (*T)[2]), (*T)[2]});
  }
  return Out;
}

// The bands as drawn, with their label lines' boxes.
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
      B.Labels.push_back(TextBox(Attributes((*T)[1]), (*T)[2]));
      B.Lines.push_back((*T)[2]);
    }
    Out.push_back(B);
  }
  return Out;
}

// No two texts overprint, and no two bands: bands side by side only share a row.
void ExpectNothingOverprints(const std::string &Svg) {
  const auto Texts = AllTexts(Svg);
  for (size_t A = 0; A < Texts.size(); A++) {
    for (size_t B = A + 1; B < Texts.size(); B++) {
      EXPECT_FALSE(Texts[A].first.Overlaps(Texts[B].first)) << Texts[A].second << " and " << Texts[B].second;
    }
  }
  const std::vector<DrawnBand> Drawn = Bands(Svg);
  for (size_t A = 0; A < Drawn.size(); A++) {
    const std::string Which = Drawn[A].Group.at("data-kind") + " " + Drawn[A].Group.at("data-address");
    EXPECT_FALSE(Drawn[A].Labels.empty()) << Which;
    for (const Box &L : Drawn[A].Labels) EXPECT_TRUE(L.Inside(Drawn[A].Rect)) << Which;
    for (size_t B = A + 1; B < Drawn.size(); B++) {
      EXPECT_FALSE(Drawn[A].Rect.Overlaps(Drawn[B].Rect))
          << Which << " and " << Drawn[B].Group.at("data-kind") << " " << Drawn[B].Group.at("data-address");
    }
  }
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
  // FV_MAIN's damage is caught; FV_DATA's goes unnoticed.
  EXPECT_EQ(Shell("xmllint --xpath \"string(//*[local-name()='g'][@data-kind='area'][@data-address='0xFFF10000']/@data-verdict)\" " +
                std::string(Path)), "caught: recovery");
  EXPECT_EQ(Shell("xmllint --xpath \"string(//*[local-name()='g'][@data-kind='area'][@data-address='0xFFF30000']/@data-verdict)\" " +
                std::string(Path)), "unnoticed: no recovery");
  unlink(Path);
  close(Fd);

  // Nothing overprints: no two bands (a nested area or the layout file beside its
  // volume, not on it), no two texts, and each label line inside its own band.
  std::vector<DrawnBand> Drawn = Bands(Svg);
  ASSERT_EQ(Drawn.size(), I.Volumes.size() + 1 + I.Layout->Areas.size());
  ExpectNothingOverprints(Svg);

  // Colours as an integrator reads them: caught is the safe green, unnoticed a warning,
  // and damage that also costs the ROM area list (the boot volume's, the layout file's)
  // a warning of its own.
  const std::string Caught = LegendFill(Svg, "damage here is caught: recovery");
  const std::string Unnoticed = LegendFill(Svg, "damage here goes unnoticed: no recovery");
  const std::string ListLost =
      LegendFill(Svg, "damage here goes unnoticed and costs the ROM area list: nothing marked is checked");
  EXPECT_EQ(Caught, "#9fd69f");
  ASSERT_FALSE(Unnoticed.empty() || ListLost.empty());
  EXPECT_NE(ListLost, Unnoticed);
  for (DrawnBand &B : Drawn) {
    const std::string Address = B.Group["data-address"];
    const bool InBootVolume = Address == "0xFFFE0000" || B.Group["data-kind"] == "layout";
    const bool Protected = Address == "0xFFF00000" || Address == "0xFFF10000" || Address == "0xFFF20000";
    EXPECT_EQ(B.Fill, InBootVolume ? ListLost : Protected ? Caught : Unnoticed) << Address;
  }
  EXPECT_EQ(Svg.find("depends on the damage"), std::string::npos);
}

// A whole SPI part as integrators have them: the regions, the volumes of the BIOS region
// and the layout's areas each with every label line in full, the stretches without a
// volume folded into gaps, the picture rendered by librsvg at its stated size.
TEST(FlashMap, WholePartsOfEverySizeAreLegible) {
  for (const descriptor_image::Part &P : descriptor_image::PARTS) {
    SCOPED_TRACE(P.Name);
    const descriptor_image::Bytes Image = descriptor_image::Build(P);
    const image_tools::Inspection I = image_tools::Inspect(Image);
    const image_tools::SweepResult S = image_tools::Sweep(Image, {.FvNetwork = 0xFFFE0000});
    const std::string Svg = image_tools::RenderFlashMap(I, image_tools::ModuleRomAreas(Image), &S, &Image);
    const std::vector<DrawnBand> Drawn = Bands(Svg);
    ASSERT_EQ(Drawn.size(), P.Regions.size() + I.Volumes.size() + 1 + I.Layout->Areas.size());
    for (const DrawnBand &B : Drawn) {
      const bool Region = B.Group.at("data-kind") == "region";
      EXPECT_EQ(B.Lines.size(), Region ? 2u : 3u) << B.Group.at("data-address");
      for (const std::string &L : B.Lines) EXPECT_EQ(L.find('~'), std::string::npos) << L;
    }
    ExpectNothingOverprints(Svg);
    EXPECT_NE(Svg.find("class=\"gap\""), std::string::npos);
    // Only bands that share bytes share a row: the lower volume has the column to itself,
    // the boot volume shares it with the layout file inside it.
    const auto WidthOf = [&](const std::string &Kind, uint32_t Address) {
      for (const DrawnBand &B : Drawn) {
        if (B.Group.at("data-kind") == Kind && B.Group.at("data-address") == image_tools::Hex(Address, 8)) {
          return B.Rect.Right - B.Rect.Left;
        }
      }
      return 0.0;
    };
    EXPECT_GT(WidthOf("volume", 0xFFFC0000), 1.5 * WidthOf("volume", 0xFFFE0000));
    EXPECT_GT(WidthOf("volume", 0xFFFE0000), 0);

    char Dir[] = "/tmp/isr-map-XXXXXX";
    ASSERT_NE(mkdtemp(Dir), nullptr);
    const std::string Base = std::string(Dir) + "/map";
    std::ofstream(Base + ".svg") << Svg;
    ASSERT_EQ(Shell("rsvg-convert " + Base + ".svg -o " + Base + ".png 2>&1"), "");
    // The PNG's header (IHDR: width and height, big-endian, from byte 16) against the SVG's size.
    std::ifstream Png(Base + ".png", std::ios::binary);
    std::array<unsigned char, 24> Head{};
    Png.read(reinterpret_cast<char *>(Head.data()), Head.size());
    const auto Be32 = [&](size_t At) { return (Head[At] << 24) | (Head[At + 1] << 16) | (Head[At + 2] << 8) | Head[At + 3]; };
    std::smatch Size;
    ASSERT_TRUE(std::regex_search(Svg, Size, std::regex(R"re(<svg[^>]* width="([0-9.]+)" height="([0-9.]+)")re")));
    EXPECT_EQ(Be32(16), static_cast<int>(std::ceil(std::stod(Size[1]))));
    EXPECT_EQ(Be32(20), static_cast<int>(std::ceil(std::stod(Size[2]))));
    std::filesystem::remove_all(Dir);
  }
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
    Mixed += B.Group["data-verdict"] == "depends on the damage";
    for (const Box &L : B.Labels) EXPECT_TRUE(L.Inside(B.Rect));
  }
  EXPECT_EQ(Mixed, 2u);  // FV_DATA's volume and its area
  EXPECT_NE(LegendFill(Svg, "the verdict depends on the damage kind"), "");
}

}  // namespace
