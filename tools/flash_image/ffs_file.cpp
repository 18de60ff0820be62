// FFS files and their sections.
#include <cstring>
#include <stdexcept>

#include "tools/flash_image/flash_image.h"

namespace flash_image {

namespace {
constexpr uint32_t MAX_SMALL_SIZE = 0xFFFFFF;  // a 24-bit Size field
constexpr uint32_t SECTION_ALIGNMENT = 4;

void Put24(uint8_t *To, uint32_t Value) {
  To[0] = static_cast<uint8_t>(Value);
  To[1] = static_cast<uint8_t>(Value >> 8);
  To[2] = static_cast<uint8_t>(Value >> 16);
}

uint8_t Sum8(const uint8_t *Bytes, size_t Count) {
  uint8_t Sum = 0;
  for (size_t I = 0; I < Count; I++) Sum = static_cast<uint8_t>(Sum + Bytes[I]);
  return Sum;
}
}  // namespace

Bytes Section(EFI_SECTION_TYPE Type, const Bytes &Content) {
  const size_t Size = sizeof(EFI_COMMON_SECTION_HEADER) + Content.size();
  if (Size > MAX_SMALL_SIZE) throw std::length_error("section too large");
  Bytes Out(sizeof(EFI_COMMON_SECTION_HEADER));
  Put24(Out.data(), static_cast<uint32_t>(Size));
  Out[3] = Type;
  Out.insert(Out.end(), Content.begin(), Content.end());
  return Out;
}

Bytes RawSection(const Bytes &Content) { return Section(EFI_SECTION_RAW, Content); }

Bytes FreeformSubtypeGuidSection(const EFI_GUID &SubType, const Bytes &Content) {
  Bytes WithGuid(sizeof(EFI_GUID));
  std::memcpy(WithGuid.data(), &SubType, sizeof(EFI_GUID));
  WithGuid.insert(WithGuid.end(), Content.begin(), Content.end());
  return Section(EFI_SECTION_FREEFORM_SUBTYPE_GUID, WithGuid);
}

Bytes JoinSections(const std::vector<Bytes> &Sections) {
  Bytes Out;
  for (const Bytes &S : Sections) {
    Out.resize((Out.size() + SECTION_ALIGNMENT - 1) & ~size_t{SECTION_ALIGNMENT - 1}, 0);
    Out.insert(Out.end(), S.begin(), S.end());
  }
  return Out;
}

FfsFile RawFile(const EFI_GUID &Name, const Bytes &Data, EFI_FV_FILETYPE Type) {
  FfsFile File;
  File.Name = Name;
  File.Type = Type;
  File.Data = Data;
  return File;
}

FfsFile SectionFile(const EFI_GUID &Name, EFI_FV_FILETYPE Type, const std::vector<Bytes> &Sections) {
  return RawFile(Name, JoinSections(Sections), Type);
}

FfsFile PadFile(uint32_t Size) {
  if (Size < sizeof(EFI_FFS_FILE_HEADER)) throw std::length_error("pad file smaller than a header");
  FfsFile File;
  std::memset(&File.Name, 0xFF, sizeof(File.Name));
  File.Type = EFI_FV_FILETYPE_FFS_PAD;
  File.Data.assign(Size - sizeof(EFI_FFS_FILE_HEADER), 0xFF);
  return File;
}

Bytes FileBytes(const FfsFile &File, bool ErasePolarity) {
  const size_t HeaderSize = File.Large ? sizeof(EFI_FFS_FILE_HEADER2) : sizeof(EFI_FFS_FILE_HEADER);
  const size_t Size = HeaderSize + File.Data.size();
  if (Size > (File.Large ? 0xFFFFFFFFu : MAX_SMALL_SIZE)) throw std::length_error("file too large");
  Bytes Out(HeaderSize, 0);
  EFI_FFS_FILE_HEADER Header = {};
  Header.Name = File.Name;
  Header.Type = File.Type;
  Header.Attributes = static_cast<UINT8>(File.Attributes | (File.Large ? FFS_ATTRIB_LARGE_FILE : 0));
  if (!File.Large) Put24(Header.Size, static_cast<uint32_t>(Size));
  std::memcpy(Out.data(), &Header, sizeof(Header));
  if (File.Large) {
    const auto Extended = static_cast<uint32_t>(Size);
    std::memcpy(Out.data() + offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize), &Extended, 4);
  }
  // Header checksum: with State and FileChecksum counted as 0, the header sums to 0.
  Out[offsetof(EFI_FFS_FILE_HEADER, HeaderChecksum)] =
      static_cast<uint8_t>(0x100 - Sum8(Out.data(), HeaderSize));
  Out[offsetof(EFI_FFS_FILE_HEADER, FileChecksum)] =
      (File.Attributes & FFS_ATTRIB_CHECKSUM) != 0
          ? static_cast<uint8_t>(0x100 - Sum8(File.Data.data(), File.Data.size()))
          : FFS_FIXED_CHECKSUM;
  Out[offsetof(EFI_FFS_FILE_HEADER, State)] =
      ErasePolarity ? static_cast<uint8_t>(~File.State) : File.State;
  Out.insert(Out.end(), File.Data.begin(), File.Data.end());
  return Out;
}

}  // namespace flash_image
