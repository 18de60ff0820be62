// Reading and changing fields of a PE32 or TE image held in a byte vector, for tests
// that compare images or damage one field at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/pe32_types.h"

namespace pe32 {

using Bytes = std::vector<uint8_t>;

template <class T>
T Get(const Bytes &Image, size_t Offset) {
  if (Offset > Image.size() || Image.size() - Offset < sizeof(T)) throw std::out_of_range("PE32 field");
  T Value;
  std::memcpy(&Value, Image.data() + Offset, sizeof(T));
  return Value;
}

template <class T>
void Set(Bytes &Image, size_t Offset, T Value) {
  if (Offset > Image.size() || Image.size() - Offset < sizeof(T)) throw std::out_of_range("PE32 field");
  std::memcpy(Image.data() + Offset, &Value, sizeof(T));
}

inline size_t FileHeader(const Bytes &Image) {
  return Get<uint32_t>(Image, offsetof(EFI_IMAGE_DOS_HEADER, e_lfanew)) + sizeof(uint32_t);
}
inline size_t OptionalHeader(const Bytes &Image) {
  return FileHeader(Image) + sizeof(EFI_IMAGE_FILE_HEADER);
}
inline size_t SectionTable(const Bytes &Image) {
  return OptionalHeader(Image) +
         Get<uint16_t>(Image, FileHeader(Image) + offsetof(EFI_IMAGE_FILE_HEADER, SizeOfOptionalHeader));
}
// Offset of a field of the optional header, e.g. Optional(Image, offsetof(..., ImageBase)).
inline size_t Optional(const Bytes &Image, size_t Field) { return OptionalHeader(Image) + Field; }
inline uint32_t ImageBase(const Bytes &Image) {
  return Get<uint32_t>(Image, Optional(Image, offsetof(EFI_IMAGE_OPTIONAL_HEADER32, ImageBase)));
}
inline EFI_IMAGE_DATA_DIRECTORY Relocations(const Bytes &Image) {
  return Get<EFI_IMAGE_DATA_DIRECTORY>(
      Image, Optional(Image, offsetof(EFI_IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                                 EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC * sizeof(EFI_IMAGE_DATA_DIRECTORY)));
}
// Offsets of the words the HIGHLOW entries of the relocation blocks name.
inline std::vector<uint32_t> RelocatedWords(const Bytes &Image) {
  const EFI_IMAGE_DATA_DIRECTORY Directory = Relocations(Image);
  std::vector<uint32_t> Words;
  for (uint32_t At = Directory.VirtualAddress; At < Directory.VirtualAddress + Directory.Size;) {
    const auto Block = Get<EFI_IMAGE_BASE_RELOCATION>(Image, At);
    for (uint32_t Entry = At + 8; Entry < At + Block.SizeOfBlock; Entry += 2) {
      const uint16_t Word = Get<uint16_t>(Image, Entry);
      if ((Word >> 12) == EFI_IMAGE_REL_BASED_HIGHLOW) Words.push_back(Block.VirtualAddress + (Word & 0xFFF));
    }
    At += Block.SizeOfBlock;
  }
  return Words;
}

}  // namespace pe32

namespace te {

using pe32::Bytes;
using pe32::Get;
using pe32::Set;

constexpr size_t SECTION_TABLE = sizeof(EFI_TE_IMAGE_HEADER);
inline EFI_TE_IMAGE_HEADER Header(const Bytes &Image) { return Get<EFI_TE_IMAGE_HEADER>(Image, 0); }
// Address (from the image base) of the TE header: the stripped bytes less the header.
inline uint32_t Skew(const Bytes &Image) { return Header(Image).StrippedSize - sizeof(EFI_TE_IMAGE_HEADER); }
inline size_t Relocations() {
  return offsetof(EFI_TE_IMAGE_HEADER, DataDirectory) +
         EFI_TE_IMAGE_DIRECTORY_ENTRY_BASERELOC * sizeof(EFI_IMAGE_DATA_DIRECTORY);
}
// Offsets in the TE image's bytes of the words its HIGHLOW entries name.
inline std::vector<uint32_t> RelocatedWords(const Bytes &Image) {
  const auto Directory = Get<EFI_IMAGE_DATA_DIRECTORY>(Image, Relocations());
  std::vector<uint32_t> Words;
  for (uint32_t At = Directory.VirtualAddress - Skew(Image); At < Directory.VirtualAddress - Skew(Image) + Directory.Size;) {
    const auto Block = Get<EFI_IMAGE_BASE_RELOCATION>(Image, At);
    for (uint32_t Entry = At + 8; Entry < At + Block.SizeOfBlock; Entry += 2) {
      const uint16_t Word = Get<uint16_t>(Image, Entry);
      if ((Word >> 12) == EFI_IMAGE_REL_BASED_HIGHLOW) Words.push_back(Block.VirtualAddress + (Word & 0xFFF) - Skew(Image));
    }
    At += Block.SizeOfBlock;
  }
  return Words;
}

}  // namespace te
