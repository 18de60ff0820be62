// FFS files read back from their bytes give those bytes again, and bytes that are not
// one whole valid file are refused with the reason.
#include <gtest/gtest.h>

#include "tests/support/emu_artifacts.h"
#include "tools/flash_image/ffs_read.h"

namespace {

using flash_image::Bytes;

constexpr EFI_GUID NAME = {0x03020100, 0x0504, 0x0706, {8, 9, 10, 11, 12, 13, 14, 15}};

TEST(FfsRead, FilesComeBackByteForByte) {
  flash_image::FfsFile Large = flash_image::RawFile(NAME, Bytes(40, 0x5A));
  Large.Large = true;
  flash_image::FfsFile Summed = flash_image::RawFile(NAME, {1, 2, 3}, EFI_FV_FILETYPE_FREEFORM);
  Summed.Attributes = FFS_ATTRIB_CHECKSUM;
  const struct {
    Bytes File;
    bool Polarity;
  } CASES[] = {
      {emu::ReadArtifact("isr_module.ffs"), true},
      {flash_image::FileBytes(Large, false), false},
      {flash_image::FileBytes(Summed, true), true},
  };
  for (const auto &C : CASES) {
    ASSERT_FALSE(C.File.empty());
    bool Polarity = !C.Polarity;
    const flash_image::FfsFile File = flash_image::ReadFfsFile(C.File, &Polarity);
    EXPECT_EQ(Polarity, C.Polarity);
    EXPECT_EQ(flash_image::FileBytes(File, Polarity), C.File);
  }
}

TEST(FfsRead, BytesThatAreNotOneValidFileAreRefused) {
  flash_image::FfsFile Summed = flash_image::RawFile(NAME, {1, 2, 3});
  Summed.Attributes = FFS_ATTRIB_CHECKSUM;
  const Bytes Good = flash_image::FileBytes(Summed, true);
  auto Changed = [&](size_t At, uint8_t Value) {
    Bytes B = Good;
    B[At] = Value;
    return B;
  };
  Bytes Longer = Good;
  Longer.push_back(0xFF);
  const struct {
    Bytes File;
    const char *Says;
  } CASES[] = {
      {Bytes(Good.begin(), Good.begin() + 20), "shorter than a file header"},
      {Longer, "its header gives 27 bytes, the input holds 28"},
      {Changed(18, EFI_FV_FILETYPE_PEIM), "header checksum does not hold"},
      {Changed(26, 4), "data checksum does not hold"},
      {Changed(23, static_cast<uint8_t>(~(flash_image::FILE_STATE_VALID | EFI_FILE_DELETED))), "not that of a valid file"},
  };
  for (const auto &C : CASES) {
    try {
      flash_image::ReadFfsFile(C.File);
      ADD_FAILURE() << "accepted: " << C.Says;
    } catch (const std::invalid_argument &E) {
      EXPECT_NE(std::string(E.what()).find(C.Says), std::string::npos) << E.what();
    }
  }
}

}  // namespace
