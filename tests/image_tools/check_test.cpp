// The module's volume check run on an image as the board maps it: what it read, how,
// and its verdict, for parts inside and beyond the memory-mapped 16 MB.
#include "tools/image_tools/check.h"

#include <gtest/gtest.h>

#include "tools/flash_image/platform_image.h"
#include "tools/flash_image/rom_layout.h"
#include "tools/image_tools/image_error.h"

namespace {

using image_tools::CheckResult;
using image_tools::RunCheck;

TEST(Check, PlatformImageReadsFvNetworkThenEachMarkedAreaInPlace) {
  const CheckResult R = RunCheck(flash_image::PlatformImage().Data(), {.FvNetwork = flash_image::PLATFORM_FV_NETWORK});
  EXPECT_FALSE(R.Recovery);
  EXPECT_TRUE(R.Messages.empty());
  ASSERT_EQ(R.Reads.size(), 4u);
  const uint32_t Expected[] = {flash_image::PLATFORM_FV_NETWORK, flash_image::PLATFORM_FV_MAIN,
                               flash_image::PLATFORM_FV_RECOVERY, flash_image::PLATFORM_BFV};
  for (size_t I = 0; I < 4; I++) {
    EXPECT_FALSE(R.Reads[I].Spi);
    EXPECT_EQ(R.Reads[I].Address, Expected[I] + 40);
    EXPECT_TRUE(R.Reads[I].Valid());
  }
  EXPECT_TRUE(R.ListSought && R.ListBuilt);
  EXPECT_EQ(R.Areas.size(), 6u);
}

TEST(Check, DamagedMarkedVolumeIsRecoveryWithTheModulesMessage) {
  const CheckResult R = RunCheck(flash_image::PlatformImage({.MainVolume = true}).Data(),
                                 {.FvNetwork = flash_image::PLATFORM_FV_NETWORK});
  EXPECT_TRUE(R.Recovery);
  ASSERT_EQ(R.Messages.size(), 1u);
  EXPECT_EQ(R.Messages[0], "[IsFvCorrupted] FV-0xFFF10000 corrupt detected!!\r\n");
  ASSERT_EQ(R.Reads.size(), 2u);
  EXPECT_FALSE(R.Reads[1].Valid());
}

// A 32 MB part: FV_NETWORK at 0xFE800000 lies below the mapped window and is read
// through the SPI controller. The module takes the BIOS region to start at 0xFF000000,
// which holds for a region covering the top 16 MB; a region covering the whole part
// sends the read to linear 0x7800028, past the part, and the boot into recovery. The
// boot volume, marked, is read in place after it.
TEST(Check, VolumeBelowTheWindowIsReadThroughSpiFromTheBiosRegionBase) {
  constexpr uint32_t SIZE = 32u << 20;
  flash_image::RomLayout Layout;
  Layout.Areas = {flash_image::MakeRomArea(0xFFFF0000, ROM_AREA_VALIDATE_FV)};
  flash_image::Volume Boot{.Length = 0x10000};
  Boot.Files.push_back(flash_image::RomLayoutFile(Layout));
  flash_image::Image Flash(SIZE);
  Flash.AddVolume(SIZE - 0x10000, Boot);
  Flash.AddVolume(0x800000, flash_image::Volume{.Length = 0x10000});

  const CheckResult Top = RunCheck(Flash.Data(), {.FvNetwork = 0xFE800000});
  EXPECT_FALSE(Top.Recovery);
  ASSERT_EQ(Top.Reads.size(), 2u);
  EXPECT_TRUE(Top.Reads[0].Spi);
  EXPECT_EQ(Top.Reads[0].Address, 0x800028u);
  EXPECT_TRUE(Top.Reads[0].Valid());
  EXPECT_FALSE(Top.Reads[1].Spi);
  EXPECT_EQ(Top.Reads[1].Address, 0xFFFF0028u);
  EXPECT_TRUE(Top.Reads[1].Valid());

  // A base whose signature straddles a 256-byte page: two cycles, one read of 4 bytes.
  flash_image::Bytes Straddling = Flash.Data();
  for (uint32_t I = 0; I < 4; I++) Straddling[0x8000FE + I] = static_cast<uint8_t>(0xA1 + I);
  const CheckResult Split = RunCheck(Straddling, {.FvNetwork = 0xFE8000D6});
  EXPECT_TRUE(Split.Recovery);
  ASSERT_EQ(Split.Reads.size(), 1u);
  EXPECT_EQ(Split.Reads[0].Address, 0x8000FEu);
  EXPECT_EQ(Split.Reads[0].Value, 0xA4A3A2A1u);

  const CheckResult Whole = RunCheck(Flash.Data(), {.FvNetwork = 0xFE800000, .BiosBase = 0});
  EXPECT_TRUE(Whole.Recovery);
  ASSERT_EQ(Whole.Reads.size(), 1u);
  EXPECT_EQ(Whole.Reads[0].Address, 0x7800028u);
}

// The boot volume is where the reset vector is, as on the emulated board: a volume below
// it whose FvLength covers it does not take its place, so the module still finds the
// ROM layout file and checks the areas it marks.
TEST(Check, AnOverLongVolumeDoesNotBecomeTheBootVolume) {
  flash_image::RomLayout Layout;
  Layout.Areas = {flash_image::MakeRomArea(0xFFFD0000, ROM_AREA_VALIDATE_FV)};
  flash_image::Volume Boot{.Length = 0x10000};
  Boot.Files.push_back(flash_image::RomLayoutFile(Layout));
  flash_image::Image Flash(0x40000);
  Flash.AddVolume(0, flash_image::Volume{});
  Flash.AddVolume(0x10000, flash_image::Volume{});
  Flash.AddVolume(0x30000, Boot);
  Flash.SetFvLength(0, 0x40000);
  Flash.CorruptSignature(1);  // the marked area, covered by volume 0
  const CheckResult R = RunCheck(Flash.Data(), {.FvNetwork = 0xFFFC0000});
  EXPECT_TRUE(R.ListBuilt);
  EXPECT_TRUE(R.Recovery);
  EXPECT_EQ(R.Messages, std::vector<std::string>{"[IsFvCorrupted] FV-0xFFFD0000 corrupt detected!!\r\n"});
}

TEST(Check, InputsTheBoardCannotHoldAreRefused) {
  const flash_image::Bytes Image = flash_image::PlatformImage().Data();
  EXPECT_THROW(RunCheck(Image, {.FvNetwork = 0, .BiosBase = 0x100000}), image_tools::InputError);
  EXPECT_THROW(RunCheck(Image, {.FvNetwork = 0, .BiosBase = 0x800}), image_tools::InputError);
  EXPECT_THROW(RunCheck(Image, {.FvNetwork = 0, .BootVolume = 0x1000}), image_tools::InputError);
  EXPECT_THROW(RunCheck(flash_image::Bytes(0x1000, 0xFF), {}), image_tools::InputError);
  EXPECT_THROW(RunCheck(flash_image::Bytes(Image.end() - 1000000, Image.end()), {}), image_tools::InputError);
  EXPECT_THROW(RunCheck({}, {}), image_tools::InputError);

  // A ROML table whose records run past the image: on the board, past 4 GB.
  flash_image::RomLayout Layout;
  Layout.EntryCount = 100;
  flash_image::Volume Boot{.Length = 0x1000};
  Boot.Files.push_back(flash_image::RomLayoutFile(Layout));
  flash_image::Image Small(0x10000);
  Small.AddVolume(0xF000, Boot);
  EXPECT_THROW(RunCheck(Small.Data(), {.FvNetwork = 0xFFFFF000}), image_tools::InputError);
}

}  // namespace
