// What `isr image inspect` says of a section: an image's base, entry point and sections
// as the Foundation's checks read them, or why they refuse it; a name; a build number.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/emu_artifacts.h"
#include "tests/support/pe32_fields.h"
#include "tools/flash_image/module_ffs.h"
#include "tools/flash_image/section_detail.h"

namespace {

using flash_image::Bytes;

// The content of a section built by the FFS builder.
Bytes ContentOf(const Bytes &Section) { return Bytes(Section.begin() + 4, Section.end()); }

TEST(SectionDetail, SaysWhereAnImageRunsOrWhyItIsRefused) {
  const Bytes Te = emu::ReadArtifact("isr_module.te");
  const Bytes Pe32 = emu::ReadArtifact("isr_module.efi");
  ASSERT_FALSE(Te.empty() || Pe32.empty()) << "the shipped images have not been built";
  // Both at base 0: the TE header lies StrippedSize - 40 = 272 bytes after it.
  EXPECT_EQ(flash_image::SectionDetail(EFI_SECTION_TE, Te, te::Skew(Te)).substr(0, 34),
            "base 0x00000000 (where it lies), e");
  EXPECT_NE(flash_image::SectionDetail(EFI_SECTION_TE, Te, 0x1000).find("(not where it lies)"), std::string::npos);
  const std::string Pe32Text = flash_image::SectionDetail(EFI_SECTION_PE32, Pe32, 0);
  EXPECT_NE(Pe32Text.find("(where it lies)"), std::string::npos) << Pe32Text;
  EXPECT_NE(Pe32Text.find(", .text "), std::string::npos) << Pe32Text;
  EXPECT_NE(Pe32Text.find(", .reloc "), std::string::npos) << Pe32Text;
  // A TE image in a PE32 section, and the other way round.
  EXPECT_EQ(flash_image::SectionDetail(EFI_SECTION_PE32, Te, 0), "image refused: not a PE32 image");
  EXPECT_EQ(flash_image::SectionDetail(EFI_SECTION_TE, Pe32, 0), "image refused: not a TE image");
}

TEST(SectionDetail, GivesTheNameAndTheBuildNumber) {
  EXPECT_EQ(flash_image::SectionDetail(EFI_SECTION_USER_INTERFACE,
                                       ContentOf(flash_image::UserInterfaceSection("IsRecovery")), 0),
            "\"IsRecovery\"");
  EXPECT_EQ(flash_image::SectionDetail(EFI_SECTION_VERSION, ContentOf(flash_image::VersionSection(0x0102, "1.2 x")), 0),
            "build number 0x0102");
  EXPECT_EQ(flash_image::SectionDetail(EFI_SECTION_RAW, Bytes(8, 0), 0), "");
  EXPECT_THROW(flash_image::UserInterfaceSection("na\xC3\xAFve"), std::invalid_argument);
}

}  // namespace
