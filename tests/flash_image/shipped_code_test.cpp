// The shipped images hold the code that the in-place build measures: the shipped TE
// and PE32 images, rebased by the Foundation's own relocation code so that their code
// lies at the in-place link's address, hold the link's code and read-only data word for
// word. So the size, stack and QEMU figures of the in-place build speak of what ships.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/emu_artifacts.h"
#include "tests/support/pe32_fields.h"
#include "tools/flash_image/linked_module.h"
#include "tools/flash_image/pe32_rebase.h"

namespace {

using flash_image::Bytes;

Bytes Artifact(const char *Name) {
  const Bytes Data = emu::ReadArtifact(Name);
  if (Data.empty()) throw std::runtime_error(std::string(Name) + " has not been built");
  return Data;
}

// The first section of an image's section table: the module's code and read-only data.
EFI_IMAGE_SECTION_HEADER FirstSection(const Bytes &Image, size_t Table) {
  return pe32::Get<EFI_IMAGE_SECTION_HEADER>(Image, Table);
}

// The words of Shipped that differ from Linked, as "offset: shipped != linked" texts.
std::vector<std::string> DifferentWords(const Bytes &Shipped, const Bytes &Linked) {
  std::vector<std::string> Out;
  for (size_t At = 0; At < Linked.size(); At += 4) {
    uint32_t A = 0, B = 0;
    std::memcpy(&A, Shipped.data() + At, std::min<size_t>(4, Linked.size() - At));
    std::memcpy(&B, Linked.data() + At, std::min<size_t>(4, Linked.size() - At));
    if (A != B) {
      char Text[64];
      std::snprintf(Text, sizeof(Text), "+0x%04zX: %08X != %08X", At, A, B);
      Out.push_back(Text);
    }
  }
  return Out;
}

TEST(ShippedCode, TeAndPe32RebasedToTheLinkAddressHoldTheLinksCodeWordForWord) {
  // The in-place link, its bytes as the linker placed them (no relocation applied).
  const flash_image::LinkedModule Linked = flash_image::ReadLinkedModule(Artifact("isr_module.elf"));
  ASSERT_GT(Linked.AbsoluteWords.size(), 20u) << "a link with few absolute words proves little";

  const Bytes Pe32 = Artifact("isr_module.efi");
  const EFI_IMAGE_SECTION_HEADER Pe32Text = FirstSection(Pe32, pe32::SectionTable(Pe32));
  const Bytes Pe32Moved = flash_image::RebasePe32(Pe32, Linked.Address - Pe32Text.VirtualAddress);

  const Bytes Te = Artifact("isr_module.te");
  const EFI_IMAGE_SECTION_HEADER TeText = FirstSection(Te, te::SECTION_TABLE);
  // The TE header lies StrippedSize - 40 after the base: where the base puts .text at
  // the link address.
  const uint32_t TeBase = Linked.Address - TeText.VirtualAddress;
  const Bytes TeMoved = flash_image::RebaseTe(Te, TeBase + te::Skew(Te));

  struct Shipped {
    const char *Name;
    const Bytes &Image;
    uint32_t TextOffset;  // of .text in the file
    uint32_t TextSize;
  };
  for (const Shipped &S : {Shipped{"PE32", Pe32Moved, Pe32Text.PointerToRawData, Pe32Text.VirtualSize},
                           Shipped{"TE", TeMoved, TeText.PointerToRawData - te::Skew(Te), TeText.VirtualSize}}) {
    SCOPED_TRACE(S.Name);
    ASSERT_EQ(S.TextSize, Linked.Content.size()) << "the image's code section is not the link's code and data";
    ASSERT_LE(S.TextOffset + S.TextSize, S.Image.size());
    const Bytes Text(S.Image.begin() + S.TextOffset, S.Image.begin() + S.TextOffset + S.TextSize);
    const std::vector<std::string> Differences = DifferentWords(Text, Linked.Content);
    EXPECT_TRUE(Differences.empty()) << Differences.size() << " words differ, first: " << Differences.front();
  }
}

}  // namespace
