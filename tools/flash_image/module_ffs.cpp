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
  const uint32_t Alignment = std::max(Read32(Pe32, Optional + OPT_SECTION_ALIGNMENT),
                                      Read32(Pe32, Optional + OPT_FILE_ALIGNMENT));
  if (Alignment == 0 || (Alignment & (Alignment - 1)) != 0) {
    throw std::invalid_argument("PE32 alignment not a power of two");
  }
  return Alignment;
}

Bytes ModuleDepex() {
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

FfsFile ModuleFfsFile(const EFI_GUID &Name, const Bytes &Image, uint32_t TeAlignment) {
  const bool Te = IsTeImage(Image);
  return AlignedSectionFile(
      Name, EFI_FV_FILETYPE_PEIM,
      {{Section(EFI_SECTION_PEI_DEPEX, ModuleDepex())},
       {Section(Te ? EFI_SECTION_TE : EFI_SECTION_PE32, Image), Te ? TeAlignment : Pe32Alignment(Image)}});
}

}  // namespace flash_image
