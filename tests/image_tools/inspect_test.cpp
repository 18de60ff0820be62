// The inspector against images whose layout the builder knows, and against the bad
// input classes: each malformed length is named with its offset, and nothing outside
// the image is read (the sanitizer build runs these).
#include "tools/image_tools/inspect.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tools/flash_image/platform_image.h"
#include "tools/flash_image/rom_layout.h"
#include "tools/image_tools/image_error.h"

namespace {

using image_tools::Inspect;
using image_tools::Inspection;

constexpr EFI_GUID FILE_A = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr EFI_GUID FILE_B = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};
constexpr EFI_GUID FV_NAME = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

// A 256 KB image: a volume with an extension header, a large (FFS3) file, an aligned
// section and a checksummed file; then the boot volume with the ROM layout file.
flash_image::Image RichImage() {
  flash_image::Volume Main{.Length = 0x20000};
  Main.FvName = FV_NAME;
  flash_image::FfsFile Big = flash_image::SectionFile(FILE_A, EFI_FV_FILETYPE_FREEFORM,
                                                      {flash_image::RawSection(flash_image::Bytes(100, 1))});
  Big.Large = true;
  Main.Files.push_back(Big);
  Main.Files.push_back(flash_image::AlignedSectionFile(
      FILE_B, EFI_FV_FILETYPE_PEIM,
      {{flash_image::Section(EFI_SECTION_PEI_DEPEX, {EFI_DEP_TRUE, EFI_DEP_END})},
       {flash_image::Section(EFI_SECTION_PE32, flash_image::Bytes(64, 2)), 512}}));
  flash_image::FfsFile Summed = flash_image::RawFile(FILE_A, flash_image::Bytes(33, 7));
  Summed.Attributes = FFS_ATTRIB_CHECKSUM;
  Main.Files.push_back(Summed);

  flash_image::RomLayout Layout;
  Layout.Areas = {flash_image::MakeRomArea(0xFFFC0000, ROM_AREA_VALIDATE_FV),
                  flash_image::MakeRomArea(0xFFFE0000, 0)};
  flash_image::Volume Boot{.Length = 0x10000};
  Boot.Files.push_back(flash_image::RomLayoutFile(Layout));
  flash_image::Image Flash(0x40000);
  Flash.AddVolume(0x30000, Boot);
  Flash.AddVolume(0, Main);
  return Flash;
}

TEST(Inspect, ListsWhatTheBuilderWrote) {
  const flash_image::Image Flash = RichImage();
  const Inspection I = Inspect(Flash.Data());
  EXPECT_TRUE(I.Problems.empty()) << I.Problems[0].Text;
  EXPECT_EQ(I.Base, 0xFFFC0000u);
  ASSERT_EQ(I.Volumes.size(), 2u);
  const image_tools::VolumeInfo &Main = I.Volumes[0];
  EXPECT_EQ(Main.Offset, 0u);
  EXPECT_EQ(Main.Length, 0x20000u);
  EXPECT_TRUE(Main.Signature && Main.ChecksumGood);
  ASSERT_TRUE(Main.FvName.has_value());
  EXPECT_EQ(std::memcmp(&*Main.FvName, &FV_NAME, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(std::memcmp(&Main.FileSystem, &EFI_FIRMWARE_FILE_SYSTEM3_GUID, sizeof(EFI_GUID)), 0);
  // The large file, a pad file bringing FILE_B's data to 512, FILE_B, the summed file.
  ASSERT_EQ(Main.Files.size(), 4u);
  EXPECT_EQ(Main.Files[0].HeaderSize, 28u);
  EXPECT_EQ(Main.Files[0].Offset, *Flash.FileOffset(1, FILE_A));
  EXPECT_EQ(Main.Files[1].Type, EFI_FV_FILETYPE_FFS_PAD);
  const image_tools::FileInfo &Peim = Main.Files[2];
  EXPECT_EQ(Peim.Offset, *Flash.FileOffset(1, FILE_B));
  EXPECT_EQ(Peim.DataAlignment, 512u);
  ASSERT_EQ(Peim.Sections.size(), 3u);  // depex, raw pad, PE32
  EXPECT_EQ(Peim.Sections[2].Type, EFI_SECTION_PE32);
  EXPECT_EQ((Peim.Sections[2].Offset + 4) % 512, 0u);
  EXPECT_TRUE(Main.Files[3].DataChecksumGood);
  for (const auto &F : Main.Files) EXPECT_TRUE(F.HeaderChecksumGood);

  ASSERT_TRUE(I.Layout.has_value());
  EXPECT_TRUE(I.Layout->Sound);
  ASSERT_EQ(I.Layout->Areas.size(), 2u);
  EXPECT_EQ(I.Layout->Areas[0].Address, 0xFFFC0000u);
  EXPECT_TRUE(I.Layout->Areas[0].Validate());
  EXPECT_FALSE(I.Layout->Areas[1].Validate());
  EXPECT_EQ(I.VolumeAt(0xFFFC0000), 0u);
  EXPECT_EQ(I.BootVolume(), 1u);
}

TEST(Inspect, ChecksumsThatDoNotSumAreFlagged) {
  flash_image::Image Flash = RichImage();
  Flash.PatchVolume(1, 0, {0x12});  // a zero-vector byte, the checksum left stale
  flash_image::Bytes Data = Flash.Data();
  Data[*Flash.FileOffset(1, FILE_A) + offsetof(EFI_FFS_FILE_HEADER, HeaderChecksum)] ^= 1;
  const Inspection I = Inspect(Data);
  EXPECT_FALSE(I.Volumes[0].ChecksumGood);
  EXPECT_FALSE(I.Volumes[0].Files[0].HeaderChecksumGood);
  EXPECT_EQ(I.Problems.size(), 2u);
}

void Put32(flash_image::Bytes &B, uint32_t At, uint32_t Value) { std::memcpy(&B[At], &Value, 4); }
void Put24(flash_image::Bytes &B, uint32_t At, uint32_t Value) { std::memcpy(&B[At], &Value, 3); }

// One malformed length each, in the platform image (boot volume at 0xE0000, its ROM
// layout file first at 0xE0048, the ROML table at 0xE0074).
struct BadCase {
  const char *Name;
  void (*Damage)(flash_image::Bytes &);
  uint32_t Offset;       // of the problem reported
  const char *Says;      // part of its text
};

constexpr uint32_t BOOT = 0xE0000;
constexpr uint32_t LAYOUT_FILE = BOOT + 0x48;
constexpr uint32_t TABLE = LAYOUT_FILE + 44;

const BadCase BAD_CASES[] = {
    {"volume length past the image", [](flash_image::Bytes &B) { Put32(B, BOOT + 32, 0x30000); },
     BOOT + 32, "runs past the end of the image"},
    {"header length 0", [](flash_image::Bytes &B) { B[BOOT + 48] = 0; B[BOOT + 49] = 0; },
     BOOT + 48, "header length 0"},
    {"file size 0", [](flash_image::Bytes &B) { Put24(B, LAYOUT_FILE + 20, 0); },
     LAYOUT_FILE + 20, "smaller than its 24-byte header"},
    {"file size huge", [](flash_image::Bytes &B) { Put24(B, LAYOUT_FILE + 20, 0xFFFFFE); },
     LAYOUT_FILE + 20, "runs past the end of the volume"},
    {"ROML records past the file", [](flash_image::Bytes &B) { Put32(B, TABLE + 12, 7); },
     TABLE + 12, "run past the end of the file"},
    {"ROML entry size 41", [](flash_image::Bytes &B) { Put32(B, TABLE + 8, 41); },
     TABLE + 8, "EntrySize 41"},
    {"ROML signature", [](flash_image::Bytes &B) { B[TABLE] = 'X'; }, TABLE, "not \"ROML\""},
    {"section size 0", [](flash_image::Bytes &B) { Put24(B, LAYOUT_FILE + 24, 0); },
     LAYOUT_FILE + 24, "smaller than its header"},
    {"block map short of FvLength", [](flash_image::Bytes &B) { Put32(B, BOOT + 56, 0x1F); },
     BOOT + 32, "FvLength 0x20000 disagrees with its block map, which adds up to 0x1F000"},
    {"block map unterminated", [](flash_image::Bytes &B) { Put32(B, BOOT + 64, 1); },
     BOOT + 56, "no terminating entry"},
};

TEST(Inspect, MalformedLengthsAreNamedWithTheirOffset) {
  const flash_image::Bytes Good = flash_image::PlatformImage().Data();
  ASSERT_TRUE(Inspect(Good).Problems.empty());
  for (const BadCase &Case : BAD_CASES) {
    SCOPED_TRACE(Case.Name);
    flash_image::Bytes Bad = Good;
    Case.Damage(Bad);
    const Inspection I = Inspect(Bad);
    const auto Hit = std::find_if(I.Problems.begin(), I.Problems.end(), [&](const image_tools::Problem &P) {
      return P.Offset == Case.Offset && P.Text.find(Case.Says) != std::string::npos;
    });
    EXPECT_NE(Hit, I.Problems.end()) << (I.Problems.empty() ? "no problem" : I.Problems[0].Text);
  }
}

// A volume whose FvLength (its checksum made good again) runs over the two volumes above
// it hides neither: both are listed, the cover is named, and the boot volume is the one
// at the reset vector, not the long one that also spans it.
TEST(Inspect, AnOverLongVolumeHidesNoNeighbour) {
  flash_image::Image Flash = RichImage();  // Main at 0 (0x20000), the boot volume at 0x30000
  flash_image::Volume Middle{.Length = 0x8000};
  Middle.Files.push_back(flash_image::RawFile(FILE_B, flash_image::Bytes(16, 3)));
  Flash.AddVolume(0x20000, Middle);
  Flash.SetFvLength(1, 0x40000);
  const Inspection I = Inspect(Flash.Data());
  ASSERT_EQ(I.Volumes.size(), 3u);
  EXPECT_EQ(I.Volumes[1].Offset, 0x20000u);
  EXPECT_EQ(I.Volumes[2].Offset, 0x30000u);
  EXPECT_EQ(I.BootVolume(), 2u);
  std::vector<std::string> Texts;
  for (const auto &P : I.Problems) Texts.push_back(P.Text);
  EXPECT_EQ(Texts, (std::vector<std::string>{
                       "volume at 0x0: FvLength 0x40000 disagrees with its block map, which adds up to 0x20000",
                       "volume at 0x0: FvLength 0x40000 covers the volume at 0x20000",
                       "volume at 0x0: FvLength 0x40000 covers the volume at 0x30000",
                   }));
}

TEST(Inspect, TruncatedImagesAndOddSizesNeverReadPastTheEnd) {
  const flash_image::Bytes Good = flash_image::PlatformImage().Data();
  // Cut inside the boot volume's header, its first file and its table.
  for (uint32_t Cut : {BOOT + 60, LAYOUT_FILE + 10, TABLE + 6, BOOT + 0x8000}) {
    SCOPED_TRACE(Cut);
    const flash_image::Bytes Short(Good.begin(), Good.begin() + Cut);
    const Inspection I = Inspect(Short);
    EXPECT_FALSE(I.Problems.empty());
  }
  EXPECT_THROW(Inspect({}), image_tools::InputError);
  EXPECT_THROW(Inspect(flash_image::Bytes(0x1000), 0xFFFFF001u), image_tools::InputError);
  EXPECT_EQ(Inspect(flash_image::Bytes(7, 0xFF)).Problems.at(0).Text, "no firmware volume in the image");
  EXPECT_EQ(Inspect(flash_image::Bytes(7, 0xFF)).Problems.at(1).Text,
            "a flash image is 64 KB to 128 MB in 64 KB steps; this one has 0x7 bytes");
}

}  // namespace
