// The builder's bytes against the PI layouts, field by field, so that the builder and
// the Foundation that parses its output cannot share a misreading unnoticed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/flash_image/flash_image.h"

namespace {

using flash_image::Bytes;

// Names whose bytes in memory count up, so their place in a header is easy to see.
constexpr EFI_GUID FILE_1 = {0x03020100, 0x0504, 0x0706, {8, 9, 10, 11, 12, 13, 14, 15}};
constexpr EFI_GUID FILE_2 = {0x13121110, 0x1514, 0x1716, {0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F}};
constexpr EFI_GUID SUBTYPE = {0x23222120, 0x2524, 0x2726, {0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F}};

Bytes At(const Bytes &B, size_t Offset, size_t Count) {
  return Bytes(B.begin() + Offset, B.begin() + Offset + Count);
}

uint16_t WordSum(const Bytes &B, size_t Count) {
  uint16_t Sum = 0;
  for (size_t I = 0; I < Count; I += 2) Sum = static_cast<uint16_t>(Sum + (B[I] | (B[I + 1] << 8)));
  return Sum;
}

// Sum of a file header's bytes with State (23) and FileChecksum (17) left out.
uint8_t HeaderSum(const Bytes &B, size_t Offset, size_t Size) {
  uint8_t Sum = 0;
  for (size_t I = 0; I < Size; I++) {
    if (I != 17 && I != 23) Sum = static_cast<uint8_t>(Sum + B[Offset + I]);
  }
  return Sum;
}

TEST(Volume, HeaderFilesAndSectionsAreLaidOutAsPiDefinesThem) {
  flash_image::Volume V{.Length = 0x2000};
  V.Files = {flash_image::RawFile(FILE_1, {1, 2, 3}),
             flash_image::SectionFile(FILE_2, EFI_FV_FILETYPE_FREEFORM,
                                      {flash_image::FreeformSubtypeGuidSection(SUBTYPE, {9}),
                                       flash_image::RawSection({7, 7})})};
  const Bytes B = flash_image::BuildVolume(V);
  ASSERT_EQ(B.size(), 0x2000u);

  EXPECT_EQ(At(B, 0, 16), Bytes(16, 0));  // zero vector
  EXPECT_EQ(At(B, 16, 16), (Bytes{0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F, 0x99, 0x35,
                                  0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}));  // FFS2
  EXPECT_EQ(At(B, 32, 8), (Bytes{0x00, 0x20, 0, 0, 0, 0, 0, 0}));       // FvLength
  EXPECT_EQ(At(B, 40, 4), (Bytes{'_', 'F', 'V', 'H'}));
  EXPECT_EQ(At(B, 44, 4), (Bytes{0x00, 0x08, 0, 0}));  // erase polarity 1
  EXPECT_EQ(At(B, 48, 2), (Bytes{0x48, 0}));           // HeaderLength
  EXPECT_EQ(WordSum(B, 0x48), 0);                      // header checksum
  EXPECT_EQ(At(B, 52, 4), (Bytes{0, 0, 0, 2}));        // no extension header, revision 2
  EXPECT_EQ(At(B, 56, 16), (Bytes{2, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // First file right after the header: 24-byte header, size 27, state bits inverted.
  EXPECT_EQ(At(B, 0x48, 16), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(HeaderSum(B, 0x48, 24), 0);
  EXPECT_EQ(At(B, 0x59, 7), (Bytes{0xAA, EFI_FV_FILETYPE_RAW, 0, 27, 0, 0, 0xF8}));
  EXPECT_EQ(At(B, 0x60, 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(At(B, 0x63, 5), Bytes(5, 0xFF));  // up to the next 8-byte boundary

  // Second file at 0x68: a 21-byte freeform sub-type GUID section, then, 4-aligned, a
  // raw section.
  EXPECT_EQ(HeaderSum(B, 0x68, 24), 0);
  EXPECT_EQ(At(B, 0x79, 7), (Bytes{0xAA, EFI_FV_FILETYPE_FREEFORM, 0, 24 + 30, 0, 0, 0xF8}));
  EXPECT_EQ(At(B, 0x80, 4), (Bytes{21, 0, 0, EFI_SECTION_FREEFORM_SUBTYPE_GUID}));
  EXPECT_EQ(B[0x80 + 4], 0x20);  // SubTypeGuid
  EXPECT_EQ(B[0x80 + 20], 9);
  EXPECT_EQ(At(B, 0x80 + 24, 6), (Bytes{6, 0, 0, EFI_SECTION_RAW, 7, 7}));
  EXPECT_EQ(At(B, 0x68 + 54, 0x2000 - 0x68 - 54), Bytes(0x2000 - 0x68 - 54, 0xFF));
}

TEST(Volume, ZeroPolarityLargeFilesAndDataChecksums) {
  flash_image::FfsFile Large = flash_image::RawFile(FILE_1, {0x10, 0x20});
  Large.Large = true;
  Large.Attributes = FFS_ATTRIB_CHECKSUM;
  flash_image::Volume V{.Length = 0x1800, .ErasePolarity = false, .FvName = FILE_2,
                        .Files = {Large}};
  const Bytes B = flash_image::BuildVolume(V);
  EXPECT_EQ(At(B, 16, 4), (Bytes{0x7A, 0xC0, 0x73, 0x54}));  // FFS3 for a large file
  EXPECT_EQ(At(B, 44, 4), Bytes(4, 0));
  EXPECT_EQ(At(B, 52, 2), (Bytes{0x48, 0}));  // extension header right after the header
  EXPECT_EQ(At(B, 56, 8), (Bytes{1, 0, 0, 0, 0, 0x18, 0, 0}));  // one block: not 4 KB-divisible
  EXPECT_EQ(WordSum(B, 0x48), 0);
  EXPECT_EQ(At(B, 0x48, 16)[0], 0x10);  // FvName
  EXPECT_EQ(At(B, 0x48 + 16, 4), (Bytes{20, 0, 0, 0}));  // ExtHeaderSize
  // The file at 0x60 (0x48 + 20, 8-aligned): 28-byte header, 24-bit size 0.
  EXPECT_EQ(HeaderSum(B, 0x60, 28), 0);
  EXPECT_EQ(B[0x60 + 19], FFS_ATTRIB_LARGE_FILE | FFS_ATTRIB_CHECKSUM);
  EXPECT_EQ(At(B, 0x60 + 20, 8), (Bytes{0, 0, 0, 0x07, 30, 0, 0, 0}));
  EXPECT_EQ(static_cast<uint8_t>(B[0x60 + 17] + 0x10 + 0x20), 0);  // data checksum
  EXPECT_EQ(At(B, 0x60 + 30, 16), Bytes(16, 0));                   // erased to zero
}

TEST(Image, VolumesAtOffsetsAndDamageThatKeepsTheChecksum) {
  flash_image::Image Flash(0x3000);
  EXPECT_EQ(Flash.AddVolume(0x1000, {.Length = 0x1000}), 0u);
  EXPECT_EQ(Flash.Data()[0xFFF], 0xFF);
  EXPECT_EQ(Flash.Data()[0x1000 + 40], '_');
  Flash.SetFvLength(0, 0x5000);
  const Bytes Header = At(Flash.Data(), 0x1000, 0x48);
  EXPECT_EQ(At(Header, 32, 4), (Bytes{0, 0x50, 0, 0}));
  EXPECT_EQ(WordSum(Header, 0x48), 0);
  Flash.CorruptSignature(0, flash_image::Image::Checksum::Stale);
  EXPECT_NE(WordSum(At(Flash.Data(), 0x1000, 0x48), 0x48), 0);
  EXPECT_THROW(Flash.AddVolume(0x2800, {.Length = 0x1000}), std::out_of_range);
  EXPECT_THROW(flash_image::BuildVolume({.Length = 0x100, .Files = {flash_image::PadFile(0x100)}}),
               std::length_error);
}

}  // namespace
