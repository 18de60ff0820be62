// Rebasing the module's PE32 image for a volume that executes in place, compared with
// what the converter writes when it converts the same link at those bases, and the
// placement of a PE32 or TE image in a volume at the address where its content lies.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/emu_artifacts.h"
#include "tests/support/pe32_fields.h"
#include "tools/flash_image/flash_image.h"
#include "tools/flash_image/pe32_rebase.h"

namespace {

using flash_image::Bytes;

constexpr EFI_GUID PEIM_FILE = {0x7EBA5E01, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID RAW_FILE = {0x7EBA5E02, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
Bytes Shipped() {
  const Bytes Image = emu::ReadArtifact("isr_module.efi");
  if (Image.empty()) throw std::runtime_error("the PE32 module has not been built");
  return Image;
}

class ConvertedAtBase : public testing::TestWithParam<const char *> {};

// Every byte, each relocated word among them, must be the converter's own at that base.
TEST_P(ConvertedAtBase, RebasedImageIsTheConvertersOwnOutputAtThatBase) {
  const Bytes Converted = emu::ReadArtifact(GetParam());
  const Bytes Base0 = Shipped();
  ASSERT_EQ(Converted.size(), Base0.size()) << GetParam();
  ASSERT_EQ(pe32::ImageBase(Base0), 0u);
  const uint32_t Base = pe32::ImageBase(Converted);
  ASSERT_NE(Base, 0u);

  const Bytes Rebased = flash_image::RebasePe32(Base0, Base);
  const std::vector<uint32_t> Words = pe32::RelocatedWords(Converted);
  ASSERT_GT(Words.size(), 20u) << "a module with few relocations proves little";
  for (uint32_t Word : Words) {
    EXPECT_EQ(pe32::Get<uint32_t>(Rebased, Word), pe32::Get<uint32_t>(Converted, Word))
        << "relocated word at 0x" << std::hex << Word;
    EXPECT_EQ(pe32::Get<uint32_t>(Rebased, Word) - pe32::Get<uint32_t>(Base0, Word), Base);
  }
  EXPECT_TRUE(Rebased == Converted) << "bytes other than the relocated words differ";
}

INSTANTIATE_TEST_SUITE_P(TwoBases, ConvertedAtBase,
                         testing::Values("isr_module.base1.efi", "isr_module.base2.efi"));

TEST(Rebase, ImageWithoutRelocationsIsRefusedUnlessItStaysWhereItIs) {
  Bytes Stripped = Shipped();
  const size_t Characteristics = pe32::FileHeader(Stripped) + offsetof(EFI_IMAGE_FILE_HEADER, Characteristics);
  pe32::Set<uint16_t>(Stripped, Characteristics,
                      pe32::Get<uint16_t>(Stripped, Characteristics) | EFI_IMAGE_FILE_RELOCS_STRIPPED);
  EXPECT_EQ(flash_image::RebasePe32(Stripped, 0), Stripped);
  try {
    flash_image::RebasePe32(Stripped, 0x10000);
    ADD_FAILURE() << "an image without relocations was moved";
  } catch (const std::invalid_argument &Error) {
    EXPECT_STREQ(Error.what(), "PE32 image not rebased: relocations stripped");
  }
}

// A volume given its address rebases the PEIM's PE32 or TE image to where its content
// lies (a TE image: so that its base plus StrippedSize - 40 is there); files that do not
// execute in place keep their bytes.
TEST(Rebase, VolumeAtAnAddressPlacesThePeimImageWhereItLies) {
  struct Case {
    EFI_SECTION_TYPE Type;
    Bytes Image;
  };
  for (const Case &C : {Case{EFI_SECTION_PE32, Shipped()}, Case{EFI_SECTION_TE, emu::ReadArtifact("isr_module.te")}}) {
    SCOPED_TRACE(C.Type == EFI_SECTION_TE ? "TE" : "PE32");
    const Bytes &Image = C.Image;
    ASSERT_FALSE(Image.empty());
    constexpr uint32_t VOLUME_ADDRESS = 0xFFF40000;
    flash_image::Volume V{.Length = 0x10000, .Address = VOLUME_ADDRESS};
    V.Files = {flash_image::SectionFile(PEIM_FILE, EFI_FV_FILETYPE_PEIM, {flash_image::Section(C.Type, Image)}),
               flash_image::SectionFile(RAW_FILE, EFI_FV_FILETYPE_FREEFORM, {flash_image::Section(C.Type, Image)})};
    std::vector<uint32_t> Offsets;
    const Bytes Built = flash_image::BuildVolume(V, &Offsets);
    ASSERT_EQ(Offsets.size(), 2u);

    const uint32_t PeimContent = Offsets[0] + sizeof(EFI_FFS_FILE_HEADER) + sizeof(EFI_COMMON_SECTION_HEADER);
    const uint32_t Address = VOLUME_ADDRESS + PeimContent;
    const Bytes InPeim(Built.begin() + PeimContent, Built.begin() + PeimContent + Image.size());
    if (C.Type == EFI_SECTION_TE) {
      EXPECT_EQ(te::Header(InPeim).ImageBase + te::Skew(InPeim), Address);
      EXPECT_EQ(InPeim, flash_image::RebaseTe(Image, Address));
    } else {
      EXPECT_EQ(pe32::ImageBase(InPeim), Address);
      EXPECT_EQ(InPeim, flash_image::RebasePe32(Image, Address));
    }
    EXPECT_NE(InPeim, Image);

    const uint32_t RawContent = Offsets[1] + sizeof(EFI_FFS_FILE_HEADER) + sizeof(EFI_COMMON_SECTION_HEADER);
    EXPECT_EQ(Bytes(Built.begin() + RawContent, Built.begin() + RawContent + Image.size()), Image);
  }
}

TEST(VolumeTopFile, EndsTheVolumeAfterAPadFileAndMustBeLast) {
  const flash_image::FfsFile Top = flash_image::RawFile(flash_image::EFI_FFS_VOLUME_TOP_FILE_GUID, Bytes(0x1000, 0xC3));
  flash_image::Volume V{.Length = 0x4000};
  V.Files = {flash_image::RawFile(RAW_FILE, Bytes(40, 0x11)), Top};
  std::vector<uint32_t> Offsets;
  const Bytes Built = flash_image::BuildVolume(V, &Offsets);
  ASSERT_EQ(Offsets.size(), 2u);
  EXPECT_EQ(Offsets[1], V.Length - sizeof(EFI_FFS_FILE_HEADER) - 0x1000);
  EXPECT_EQ(Built.back(), 0xC3);
  // The pad file right after the first file fills the gap.
  const uint32_t Pad = (Offsets[0] + sizeof(EFI_FFS_FILE_HEADER) + 40 + 7) & ~7u;
  EXPECT_EQ(Built[Pad + offsetof(EFI_FFS_FILE_HEADER, Type)], EFI_FV_FILETYPE_FFS_PAD);

  V.Files = {Top, flash_image::RawFile(RAW_FILE, Bytes(40, 0x11))};
  EXPECT_THROW(flash_image::BuildVolume(V), std::invalid_argument);
  V.Files = {flash_image::RawFile(flash_image::EFI_FFS_VOLUME_TOP_FILE_GUID, Bytes(0x1001, 0xC3))};
  EXPECT_THROW(flash_image::BuildVolume(V), std::invalid_argument) << "cannot end 8-byte aligned";
}

}  // namespace
