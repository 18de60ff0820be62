#include "tools/flash_image/module_ffs.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "foundation/pe32_types.h"

namespace flash_image {
namespace {

constexpr size_t DOS_LFANEW = 0x3C;                // offset of the PE header
constexpr uint32_t PE_SIGNATURE = 0x00004550;      // "PE\0\0"
constexpr size_t PE_OPTIONAL_HEADER = 4 + 20;      // after the signature and COFF header
constexpr uint16_t PE32_MAGIC = 0x10B;
constexpr size_t OPT_SECTION_ALIGNMENT = 32;
constexpr size_t OPT_FILE_ALIGNMENT = 36;

uint32_t Read32(const Bytes &Image, size_t Offset) {
  // Testing Offset first keeps the subtraction from wrapping, whatever offset a damaged header
  // gives.
  if (Offset > Image.size() || Image.size() - Offset < 4) {
    throw std::invalid_argument("PE32 image truncated");
  }
  uint32_t Value;
  std::memcpy(&Value, Image.data() + Offset, 4);
  return Value;
}

}  // namespace

uint32_t Pe32Alignment(const Bytes &Pe32) {
  const size_t Pe = Read32(Pe32, DOS_LFANEW);
  if (Read32(Pe32, Pe) != PE_SIGNATURE) throw std::invalid_argument("not a PE image");
  const size_t Optional = Pe + PE_OPTIONAL_HEADER;
  if ((Read32(Pe32, Optional) & 0xFFFF) != PE32_MAGIC) throw std::invalid_argument("not a PE32 image");
  // Of two powers of two the larger is a multiple of the smaller, so it satisfies both: 0x1000 and
  // 0x200 give 0x1000.
  const uint32_t Alignment = std::max(Read32(Pe32, Optional + OPT_SECTION_ALIGNMENT),
                                      Read32(Pe32, Optional + OPT_FILE_ALIGNMENT));
  if (Alignment == 0 || (Alignment & (Alignment - 1)) != 0) {
    throw std::invalid_argument("PE32 alignment not a power of two");
  }
  return Alignment;
}

Bytes ModuleDepex() {
  // One opcode, the 16-byte GUID and one opcode: 18 bytes, with the GUID unaligned at byte 1.
  Bytes Depex(1 + sizeof(EFI_GUID) + 1);
  Depex.front() = EFI_DEP_PUSH;
  std::memcpy(&Depex[1], &EFI_PEI_PCD_PPI_GUID, sizeof(EFI_GUID));
  Depex.back() = EFI_DEP_END;
  return Depex;
}

bool IsTeImage(const Bytes &Image) {
  return Image.size() >= sizeof(EFI_TE_IMAGE_HEADER) &&
         (Read32(Image, 0) & 0xFFFF) == EFI_TE_IMAGE_HEADER_SIGNATURE;
}

namespace {
// Text as NUL-terminated UTF-16LE.
Bytes Utf16(const std::string &Text) {
  Bytes Out;
  for (const char C : Text) {
    if (C < 0x20 || C > 0x7E) throw std::invalid_argument("module name or version: not printable ASCII");
    Out.push_back(static_cast<uint8_t>(C));
    Out.push_back(0);
  }
  Out.insert(Out.end(), {0, 0});
  return Out;
}
}  // namespace

Bytes UserInterfaceSection(const std::string &Name) { return Section(EFI_SECTION_USER_INTERFACE, Utf16(Name)); }

Bytes VersionSection(uint16_t BuildNumber, const std::string &Version) {
  Bytes Content = {static_cast<uint8_t>(BuildNumber), static_cast<uint8_t>(BuildNumber >> 8)};
  const Bytes Text = Utf16(Version);
  Content.insert(Content.end(), Text.begin(), Text.end());
  return Section(EFI_SECTION_VERSION, Content);
}

FfsFile ModuleFfsFile(const EFI_GUID &Name, const Bytes &Image, uint32_t TeAlignment,
                      const std::optional<ModuleIdentity> &Identity) {
  const bool Te = IsTeImage(Image);
  std::vector<AlignedSection> Sections = {
      {Section(EFI_SECTION_PEI_DEPEX, ModuleDepex())},
      {Section(Te ? EFI_SECTION_TE : EFI_SECTION_PE32, Image), Te ? TeAlignment : Pe32Alignment(Image)}};
  if (Identity) {
    Sections.push_back({UserInterfaceSection(Identity->Name)});
    Sections.push_back({VersionSection(Identity->BuildNumber, Identity->Version)});
  }
  return AlignedSectionFile(Name, EFI_FV_FILETYPE_PEIM, Sections);
}

}  // namespace flash_image
