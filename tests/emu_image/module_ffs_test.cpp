// The module's shipped FFS file as the emulated machine's flash image carries it, read
// back with the stand-in Foundation's own firmware volume code: a PEIM whose sections
// are a dependency expression requiring the PCD PPI, the TE image the target build made
// (its content at the image's alignment in the flash image and rebased to lie there), the
// module's name and its version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "firmware/emu/emu_layout.h"
#include "tests/support/emu_artifacts.h"
#include "tools/workbench/workbench.h"
#include "tools/flash_image/flash_image.h"
#include "tools/flash_image/module_ffs.h"
#include "tools/flash_image/pe32_rebase.h"

namespace {

struct Section {
  UINT8 Type;
  std::vector<uint8_t> Content;
  uint32_t ContentOffset;  // from the start of the file
};

uint32_t Size24(const UINT8 Size[3]) { return Size[0] | (Size[1] << 8) | (Size[2] << 16); }

// The NUL-terminated UTF-16 text at From in Content, its characters narrowed; "?" when
// it has no NUL or a character beyond ASCII.
std::string Utf16Text(const std::vector<uint8_t> &Content, size_t From) {
  std::string Text;
  for (size_t At = From; At + 1 < Content.size(); At += 2) {
    const unsigned C = Content[At] | (Content[At + 1] << 8);
    if (C == 0) return At + 2 == Content.size() ? Text : "?";
    if (C > 0x7E) return "?";
    Text += static_cast<char>(C);
  }
  return "?";
}

// The sections of a file with a 24-byte header, each 4-byte aligned.
std::vector<Section> Sections(const EFI_FFS_FILE_HEADER *File) {
  const auto *Base = reinterpret_cast<const uint8_t *>(File);
  const uint32_t End = Size24(File->Size);
  std::vector<Section> Out;
  for (uint32_t At = sizeof(EFI_FFS_FILE_HEADER); At + sizeof(EFI_COMMON_SECTION_HEADER) <= End;
       At = (At + 3) & ~3u) {
    const auto *Header = reinterpret_cast<const EFI_COMMON_SECTION_HEADER *>(Base + At);
    const uint32_t Size = Size24(Header->Size);
    if (Size < sizeof(*Header) || At + Size > End) break;
    Out.push_back({Header->Type, {Base + At + sizeof(*Header), Base + At + Size},
                   static_cast<uint32_t>(At + sizeof(*Header))});
    At += Size;
  }
  return Out;
}

TEST(ModuleFfs, TheFoundationFindsThePeimWithItsDepexAndTeSections) {
  const std::vector<uint8_t> Rom = emu::ReadArtifact("isr_emu_shipped.rom");
  const std::vector<uint8_t> Te = emu::ReadArtifact("isr_module.te");
  const std::vector<uint8_t> Ffs = emu::ReadArtifact("isr_module.ffs");
  ASSERT_EQ(Rom.size(), EMU_FLASH_SIZE) << "the flash image has not been built";
  ASSERT_FALSE(Te.empty());

  bench::Workbench Bench;
  const uint8_t *Flash = Bench.GiveFlashImage(Rom, {EMU_BOOT_FV_BASE - EMU_FLASH_BASE});
  EFI_PEI_FILE_HANDLE Handle = nullptr;
  const EFI_PEI_SERVICES **PeiServices = Bench.PeiServices();
  ASSERT_EQ((*PeiServices)->FfsFindFileByName(&EMU_MODULE_FILE_GUID, Bench.Volume(0), &Handle),
            EFI_SUCCESS);
  const auto *File = static_cast<const EFI_FFS_FILE_HEADER *>(Handle);
  EXPECT_EQ(File->Type, EFI_FV_FILETYPE_PEIM);

  std::vector<uint8_t> Depex = {EFI_DEP_PUSH};
  const auto *Pcd = reinterpret_cast<const uint8_t *>(&EFI_PEI_PCD_PPI_GUID);
  Depex.insert(Depex.end(), Pcd, Pcd + sizeof(EFI_GUID));
  Depex.push_back(EFI_DEP_END);
  // The image keeps the link's 4-byte alignment: no pad section is needed before it.
  // After it, the module's name and its version (1.0, then the git revision).
  std::vector<Section> Found = Sections(File);
  ASSERT_EQ(Found.size(), 4u);
  EXPECT_EQ(Found[0].Type, EFI_SECTION_PEI_DEPEX);
  EXPECT_EQ(Found[0].Content, Depex);
  const Section &Image = Found[1];
  EXPECT_EQ(Image.Type, EFI_SECTION_TE);
  EXPECT_EQ(Found[2].Type, EFI_SECTION_USER_INTERFACE);
  EXPECT_EQ(Utf16Text(Found[2].Content, 0), "IsRecovery");
  EXPECT_EQ(Found[3].Type, EFI_SECTION_VERSION);
  ASSERT_GE(Found[3].Content.size(), 2u);
  EXPECT_EQ(Found[3].Content[0] | (Found[3].Content[1] << 8), 0x0100);
  EXPECT_THAT(Utf16Text(Found[3].Content, 2), testing::MatchesRegex("1\\.0 ([0-9a-f]{12}|unknown)"));
  const auto FileOffset = static_cast<uint32_t>(reinterpret_cast<const uint8_t *>(File) - Flash);
  const uint32_t ImageAddress = EMU_FLASH_BASE + FileOffset + Image.ContentOffset;
  const std::vector<uint8_t> Rebased = flash_image::RebaseTe(Te, ImageAddress);
  EXPECT_EQ(Image.Content, Rebased) << "the image is not rebased to where it lies";

  // The FFS file the build hands to integrators is the file in the volume, with its
  // image still at base 0 for the integrator's volume build to place.
  ASSERT_EQ(Ffs.size(), Size24(File->Size));
  std::vector<uint8_t> Placed = Ffs;
  std::copy(Rebased.begin(), Rebased.end(), Placed.begin() + Image.ContentOffset);
  EXPECT_EQ(std::memcmp(Placed.data(), File, Placed.size()), 0);

  const uint32_t Alignment = flash_image::TE_SECTION_ALIGNMENT;
  EXPECT_EQ((FileOffset + Image.ContentOffset) % Alignment, 0u)
      << "TE content at flash offset 0x" << std::hex << FileOffset + Image.ContentOffset;
  // The file asks for data alignment (bits 3-5) of at least the image's.
  EXPECT_GE(flash_image::FileDataAlignment(File->Attributes), Alignment);
  EXPECT_EQ((FileOffset + sizeof(EFI_FFS_FILE_HEADER)) % flash_image::FileDataAlignment(File->Attributes), 0u);
}

}  // namespace
