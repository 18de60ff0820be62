// Aligned section content: a raw pad section inside the file, a pad file ahead of it in
// the volume, the file's data-alignment bits and the volume's base alignment, read back
// through the stand-in Foundation's file lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "tools/workbench/workbench.h"
#include "tools/flash_image/flash_image.h"

namespace {

using flash_image::Bytes;

constexpr EFI_GUID LEAD_FILE = {0x5E1D0001, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID ALIGNED_FILE = {0x5E1D0002, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr uint32_t VOLUME_OFFSET = 0x10000;

uint32_t Size24(const uint8_t *At) { return At[0] | (At[1] << 8) | (At[2] << 16); }

struct AlignCase {
  uint32_t LeadBytes;  // data of the file ahead of the aligned one
  uint32_t Alignment;  // of the PE32 section's content
  uint8_t Attribute;   // the file's data-alignment bits expected
};

void PrintTo(const AlignCase &C, std::ostream *Out) {
  *Out << "lead " << C.LeadBytes << ", alignment " << C.Alignment;
}

class AlignedSections : public testing::TestWithParam<AlignCase> {};

TEST_P(AlignedSections, PeContentLiesAlignedInTheImageAndTheFileIsStillFound) {
  const AlignCase C = GetParam();
  const Bytes Payload(100, 0xC3);
  flash_image::Volume V{.Length = 0x10000};
  V.Files = {flash_image::RawFile(LEAD_FILE, Bytes(C.LeadBytes, 0x11)),
             flash_image::AlignedSectionFile(
                 ALIGNED_FILE, EFI_FV_FILETYPE_PEIM,
                 {{flash_image::Section(EFI_SECTION_PEI_DEPEX, Bytes(18, EFI_DEP_TRUE))},
                  {flash_image::Section(EFI_SECTION_PE32, Payload), C.Alignment}})};
  flash_image::Image Flash(0x20000);
  Flash.AddVolume(VOLUME_OFFSET, V);
  const uint8_t *Volume = Flash.Data().data() + VOLUME_OFFSET;
  const auto *Header = reinterpret_cast<const EFI_FIRMWARE_VOLUME_HEADER *>(Volume);
  EXPECT_GE(1u << ((Header->Attributes & flash_image::EFI_FVB2_ALIGNMENT) >> 16), C.Alignment);

  bench::Workbench Bench;
  const uint8_t *Copy = Bench.GiveFlashImage(Flash);
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  EFI_PEI_FILE_HANDLE Handle = nullptr;
  ASSERT_EQ((*S)->FfsFindFileByName(&LEAD_FILE, Bench.Volume(0), &Handle), EFI_SUCCESS);
  ASSERT_EQ((*S)->FfsFindFileByName(&ALIGNED_FILE, Bench.Volume(0), &Handle), EFI_SUCCESS);
  const auto *File = static_cast<const uint8_t *>(Handle);
  const auto *Ffs = static_cast<const EFI_FFS_FILE_HEADER *>(Handle);
  EXPECT_EQ(Ffs->Attributes & flash_image::FFS_ATTRIB_DATA_ALIGNMENT, C.Attribute);
  EXPECT_EQ((File + sizeof(EFI_FFS_FILE_HEADER) - Copy) % flash_image::FileDataAlignment(C.Attribute), 0);

  // Depex at the start of the data; then, 4-aligned, sections up to the PE32 one.
  uint32_t At = sizeof(EFI_FFS_FILE_HEADER);
  ASSERT_EQ(File[At + 3], EFI_SECTION_PEI_DEPEX);
  At = (At + Size24(File + At) + 3) & ~3u;
  if (File[At + 3] == EFI_SECTION_RAW) At += Size24(File + At);
  ASSERT_EQ(File[At + 3], EFI_SECTION_PE32);
  ASSERT_EQ(Size24(File + At), 4 + Payload.size());
  ASSERT_EQ(At + 4 + Payload.size(), Size24(Ffs->Size)) << "the PE32 section ends the file";
  EXPECT_EQ((File + At + 4 - Copy) % C.Alignment, 0) << "content at image offset 0x" << std::hex
                                                     << (File + At + 4 - Copy);
  EXPECT_EQ(std::memcmp(File + At + 4, Payload.data(), Payload.size()), 0);
}

// Leads of 0, 3 and 40 bytes put the aligned file's natural start right after the lead
// file, a few bytes short of room for a pad file, and past the first boundary.
INSTANTIATE_TEST_SUITE_P(Cases, AlignedSections,
                         testing::Values(AlignCase{0, 8, 0x08}, AlignCase{0, 32, 0x10},
                                         AlignCase{3, 32, 0x10}, AlignCase{40, 128, 0x10},
                                         AlignCase{3, 512, 0x18}, AlignCase{40, 4096, 0x28}));

TEST(AlignedSections, AlignmentsThatCannotBeMetAreRefused) {
  const auto File = flash_image::AlignedSectionFile(
      ALIGNED_FILE, EFI_FV_FILETYPE_PEIM, {{flash_image::Section(EFI_SECTION_PE32, {1}), 4096}});
  flash_image::Image Flash(0x20000);
  EXPECT_THROW(Flash.AddVolume(0x800, {.Length = 0x8000, .Files = {File}}), std::invalid_argument);
  EXPECT_NO_THROW(Flash.AddVolume(0x1000, {.Length = 0x8000, .Files = {File}}));
  flash_image::FfsFile Large = File;
  Large.Large = true;  // data 28 bytes into an 8-aligned file is never 16-aligned
  EXPECT_THROW(flash_image::BuildVolume({.Files = {Large}}), std::invalid_argument);
  EXPECT_THROW(flash_image::DataAlignmentAttribute(0x20000), std::invalid_argument);
  EXPECT_THROW(flash_image::JoinAlignedSections({{Bytes{1}, 24}}), std::invalid_argument);
}

}  // namespace
