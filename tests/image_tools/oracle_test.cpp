// The inspector against an independent parser: UEFIExtract (Debian's uefitool-cli) in
// its report mode lists every volume, file and section with its offset and size, and
// says which checksums do not hold. Both must read the same images the same way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/image_tools/descriptor_image.h"
#include "tests/support/emu_artifacts.h"
#include "tests/support/run_isr.h"
#include "tools/flash_image/platform_image.h"
#include "tools/flash_image/rom_layout.h"
#include "tools/image_tools/inspect.h"
#include "tools/image_tools/pi_text.h"

namespace {

// Boils an image down to a flat list of volumes, files and sections plus three counts of bad
// checksums, once from UEFIExtract's output and once from Inspect, and expects the two results to
// be equal. ExpectAgreement drives both sides and is run on the emulator's image, on built images
// and on one with damaged checksums. The lists are compared element by element, so both sides must
// produce items in the same order and blank the same names.
struct Item {
  std::string Kind;  // Volume, File, Section
  uint32_t Offset;
  uint32_t Size;
  std::string Name;  // GUID of volumes' file systems and of files, upper case; empty otherwise
  bool operator==(const Item &) const = default;
};

// Lets GoogleTest print readable items when the lists differ, with offsets and sizes in hex as in
// the report.
std::ostream &operator<<(std::ostream &Out, const Item &I) {
  return Out << I.Kind << " " << std::hex << I.Offset << "+" << I.Size << " " << I.Name;
}

// Holds the result of either side, the inspector's as well as UEFIExtract's, so that both compare
// field by field.
struct Oracle {
  std::vector<Item> Items;
  int BadVolumeChecksums = 0, BadHeaderChecksums = 0, BadDataChecksums = 0;
};

// Dashes are stripped only in front, so those inside a GUID stay: " -- File " becomes "File". A
// cell of nothing but spaces and dashes gives an empty string.
std::string Trim(const std::string &S) {
  const size_t A = S.find_first_not_of(" -");
  const size_t B = S.find_last_not_of(' ');
  return A == std::string::npos ? "" : S.substr(A, B - A + 1);
}

int Count(const std::string &Text, const std::string &Needle) {
  int N = 0;
  for (size_t At = Text.find(Needle); At != std::string::npos; At = Text.find(Needle, At + 1)) N++;
  return N;
}

// Runs UEFIExtract in a directory of its own (it writes its report beside the image).
Oracle RunOracle(const std::vector<uint8_t> &Image) {
  char Dir[] = "/tmp/isr-oracle-XXXXXX";
  EXPECT_NE(mkdtemp(Dir), nullptr);
  const std::string Path = std::string(Dir) + "/image.rom";
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char *>(Image.data()), Image.size());
  const std::string Said = tool::RunShell("UEFIExtract " + Path + " report 2>&1").Output;
  Oracle O;
  O.BadVolumeChecksums = Count(Said, "volume header checksum is invalid");
  O.BadHeaderChecksums = Count(Said, "invalid header checksum");
  O.BadDataChecksums = Count(Said, "invalid data checksum");
  std::ifstream Report(Path + ".report.txt");
  EXPECT_TRUE(Report.good()) << "UEFIExtract wrote no report (is uefitool-cli installed?): " << Said;
  std::string Line;
  while (std::getline(Report, Line)) {
    std::vector<std::string> Cells;
    std::stringstream Row(Line);
    for (std::string Cell; std::getline(Row, Cell, '|');) Cells.push_back(Cell);
    if (Cells.size() < 6) continue;
    const std::string Kind = Trim(Cells[0]);
    if (Kind != "Volume" && Kind != "File" && Kind != "Section") continue;
    const std::string Name = Trim(Cells[5]);
    O.Items.push_back({Kind, static_cast<uint32_t>(std::stoul(Trim(Cells[2]), nullptr, 16)),
                       static_cast<uint32_t>(std::stoul(Trim(Cells[3]), nullptr, 16)),
                       Kind == "Section" || Name == "Padding file" ? "" : Name});
  }
  std::filesystem::remove_all(Dir);
  return O;
}

// Walks each volume, then its files, each followed directly by its sections; this order has to
// match the rows of the report.
Oracle FromInspector(const std::vector<uint8_t> &Image) {
  const image_tools::Inspection I = image_tools::Inspect(Image);
  Oracle O;
  for (const auto &V : I.Volumes) {
    // The report names a volume by its extension header's name when it has one.
    O.Items.push_back({"Volume", V.Offset, static_cast<uint32_t>(V.Length),
                       image_tools::GuidText(V.FvName ? *V.FvName : V.FileSystem)});
    // A volume whose header is not sound adds nothing here, even if its checksum is not good
    // either.
    O.BadVolumeChecksums += V.HeaderSound && !V.ChecksumGood;
    for (const auto &F : V.Files) {
      O.Items.push_back({"File", F.Offset, F.Size,
                         F.Type == EFI_FV_FILETYPE_FFS_PAD ? "" : image_tools::GuidText(F.Name)});
      O.BadHeaderChecksums += !F.HeaderChecksumGood;
      O.BadDataChecksums += !F.DataChecksumGood;
      for (const auto &S : F.Sections) O.Items.push_back({"Section", S.Offset, S.Size, ""});
    }
  }
  return O;
}

void ExpectAgreement(const std::vector<uint8_t> &Image) {
  const Oracle Theirs = RunOracle(Image);
  const Oracle Ours = FromInspector(Image);
  // Two empty lists would compare equal, so a report without usable rows must fail here.
  EXPECT_FALSE(Theirs.Items.empty());
  EXPECT_EQ(Ours.Items, Theirs.Items);
  EXPECT_EQ(Ours.BadVolumeChecksums, Theirs.BadVolumeChecksums);
  EXPECT_EQ(Ours.BadHeaderChecksums, Theirs.BadHeaderChecksums);
  EXPECT_EQ(Ours.BadDataChecksums, Theirs.BadDataChecksums);
}

constexpr EFI_GUID BUILDER_FILE_A = {0x6D3A1C10, 0x0D2B, 0x4E8F, {0x9A, 0x01, 0x33, 0x52, 0x7C, 0x44, 0x18, 0x20}};
constexpr EFI_GUID BUILDER_FILE_B = {0x2F4B8E31, 0x71C6, 0x4A0D, {0x8B, 0x5E, 0x0C, 0x91, 0xD2, 0x6A, 0x37, 0x45}};

// Sections of several kinds, an aligned PE32 section behind a pad file, a checksummed
// file, and a volume with an extension header.
flash_image::Image BuilderImage() {
  flash_image::Volume V{.Length = 0x10000};
  V.FvName = BUILDER_FILE_B;
  V.Files.push_back(flash_image::SectionFile(
      BUILDER_FILE_A, EFI_FV_FILETYPE_FREEFORM,
      {flash_image::RawSection(flash_image::Bytes(13, 1)), flash_image::FreeformSubtypeGuidSection(BUILDER_FILE_B, {1, 2, 3})}));
  V.Files.push_back(flash_image::AlignedSectionFile(
      BUILDER_FILE_B, EFI_FV_FILETYPE_PEIM,
      {{flash_image::Section(EFI_SECTION_PEI_DEPEX, {EFI_DEP_TRUE, EFI_DEP_END})},
       {flash_image::Section(EFI_SECTION_PE32, flash_image::Bytes(200, 2)), 128}}));
  flash_image::FfsFile Summed = flash_image::RawFile(BUILDER_FILE_A, flash_image::Bytes(41, 9));
  Summed.Attributes = FFS_ATTRIB_CHECKSUM;
  V.Files.push_back(Summed);
  flash_image::Image Flash(0x20000);
  Flash.AddVolume(0x10000, V);
  Flash.AddVolume(0, flash_image::Volume{.Length = 0x10000});
  return Flash;
}

TEST(Oracle, EmulatorImage) {
  const std::vector<uint8_t> Image = emu::ReadArtifact("isr_emu.rom");
  ASSERT_FALSE(Image.empty()) << "the flash image has not been built";
  ExpectAgreement(Image);
}

TEST(Oracle, BuilderImages) {
  ExpectAgreement(flash_image::PlatformImage().Data());
  ExpectAgreement(BuilderImage().Data());
}

TEST(Oracle, DamagedChecksums) {
  flash_image::Image Flash = BuilderImage();
  // Index 1 is the builder's numbering, the empty volume at offset 0. Its attributes change while
  // the header checksum stays as it was.
  Flash.SetAttributes(1, EFI_FVB2_ERASE_POLARITY | 0x4, flash_image::Image::Checksum::Stale);
  std::vector<uint8_t> Image = Flash.Data();
  const image_tools::Inspection Clean = image_tools::Inspect(BuilderImage().Data());
  // Here index 1 is the inspector's numbering, the volume at 0x10000 that holds the files. Their
  // offsets are taken from an undamaged copy, so they do not depend on how damage is read.
  const auto &Files = Clean.Volumes.at(1).Files;
  Image[Files[0].Offset + offsetof(EFI_FFS_FILE_HEADER, HeaderChecksum)] ^= 0x01;
  Image[Files.back().Offset + Files.back().Size - 1] ^= 0x01;  // the checksummed file's data
  ExpectAgreement(Image);
  // Agreement alone would also hold if both sides missed the damage, so the count itself is
  // checked.
  EXPECT_EQ(FromInspector(Image).BadVolumeChecksums, 1);
}

// Whole SPI parts: the volumes of the BIOS region at their offsets in the part, nothing
// read from the descriptor or the other regions.
TEST(Oracle, WholeSpiParts) {
  for (const descriptor_image::Part &P : descriptor_image::PARTS) {
    SCOPED_TRACE(P.Name);
    ExpectAgreement(descriptor_image::Build(P));
  }
}

}  // namespace
