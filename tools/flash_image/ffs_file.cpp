// FFS files and their sections.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "tools/flash_image/flash_image.h"
#include "tools/flash_image/ffs_bytes.h"

namespace flash_image {

namespace {
constexpr uint32_t MAX_SMALL_SIZE = 0xFFFFFF;  // a 24-bit Size field

// Little-endian, low byte first; bits 24 and up are dropped, so callers check the range
// beforehand.
void Put24(uint8_t *To, uint32_t Value) {
  To[0] = static_cast<uint8_t>(Value);
  To[1] = static_cast<uint8_t>(Value >> 8);
  To[2] = static_cast<uint8_t>(Value >> 16);
}

bool IsPowerOfTwo(uint32_t Value) { return Value != 0 && (Value & (Value - 1)) == 0; }


// The alignments FFS_ATTRIB_DATA_ALIGNMENT selects, by the value of its three bits.
constexpr uint32_t DATA_ALIGNMENTS[] = {1, 16, 128, 512, 0x400, 0x1000, 0x8000, 0x10000};
constexpr unsigned DATA_ALIGNMENT_SHIFT = 3;

}  // namespace

// The size field counts the header too, so content may be at most 0xFFFFFF - 4 bytes. No tail
// padding is added: 5 content bytes give a 9-byte section, and the joining functions align what
// follows.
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

// The GUID is the start of the section's body, so the size field covers it as well.
Bytes FreeformSubtypeGuidSection(const EFI_GUID &SubType, const Bytes &Content) {
  Bytes WithGuid(sizeof(EFI_GUID));
  std::memcpy(WithGuid.data(), &SubType, sizeof(EFI_GUID));
  WithGuid.insert(WithGuid.end(), Content.begin(), Content.end());
  return Section(EFI_SECTION_FREEFORM_SUBTYPE_GUID, WithGuid);
}

Bytes JoinSections(const std::vector<Bytes> &Sections) {
  Bytes Out;
  for (const Bytes &S : Sections) {
    // Padding goes in before a section, never after the last, and belongs to no section's size:
    // after a 9-byte section the next starts at 12.
    Out.resize((Out.size() + SECTION_ALIGNMENT - 1) & ~size_t{SECTION_ALIGNMENT - 1}, 0);
    Out.insert(Out.end(), S.begin(), S.end());
  }
  return Out;
}

// Aligns each section's content, not its header, counting from the start of the joined bytes. This
// holds in the finished volume only if the file's data is itself placed at the largest of these
// alignments, which AlignedSectionFile requests.
Bytes JoinAlignedSections(const std::vector<AlignedSection> &Sections) {
  constexpr size_t HEADER = sizeof(EFI_COMMON_SECTION_HEADER);
  Bytes Out;
  for (const AlignedSection &S : Sections) {
    if (!IsPowerOfTwo(S.DataAlignment)) throw std::invalid_argument("section alignment not a power of two");
    Out.resize(AlignUp(Out.size(), SECTION_ALIGNMENT), 0);
    const size_t Content = Out.size() + HEADER;
    // Content is 4-aligned, so a gap is a multiple of 4: room for a pad section's header.
    const size_t Gap = AlignUp(Content, S.DataAlignment) - Content;
    // For 16-byte alignment at the start, Content is 4 and Gap 12: a 12-byte pad section puts the
    // real header at 12 and its content at 16.
    if (Gap != 0) {
      const Bytes Pad = RawSection(Bytes(Gap - HEADER, 0));
      Out.insert(Out.end(), Pad.begin(), Pad.end());
    }
    Out.insert(Out.end(), S.Section.begin(), S.Section.end());
  }
  return Out;
}

// Picks the smallest listed alignment that is large enough, as the list skips some powers of two:
// 32 becomes 128, index 2, attribute 0x10.
UINT8 DataAlignmentAttribute(uint32_t Alignment) {
  for (unsigned Index = 0; Index < std::size(DATA_ALIGNMENTS); Index++) {
    if (DATA_ALIGNMENTS[Index] >= Alignment) return static_cast<UINT8>(Index << DATA_ALIGNMENT_SHIFT);
  }
  throw std::invalid_argument("file data alignment above 64 KB");
}

uint32_t FileDataAlignment(UINT8 Attributes) {
  return DATA_ALIGNMENTS[(Attributes & FFS_ATTRIB_DATA_ALIGNMENT) >> DATA_ALIGNMENT_SHIFT];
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

FfsFile AlignedSectionFile(const EFI_GUID &Name, EFI_FV_FILETYPE Type,
                           const std::vector<AlignedSection> &Sections) {
  FfsFile File = RawFile(Name, JoinAlignedSections(Sections), Type);
  uint32_t Alignment = 1;
  // All are powers of two, so the largest is a multiple of every other one and satisfies them all.
  for (const AlignedSection &S : Sections) Alignment = std::max(Alignment, S.DataAlignment);
  File.Attributes = DataAlignmentAttribute(Alignment);
  return File;
}

// Size is the whole file with its header; a Size equal to the header gives a file with no data.
FfsFile PadFile(uint32_t Size) {
  if (Size < sizeof(EFI_FFS_FILE_HEADER)) throw std::length_error("pad file smaller than a header");
  FfsFile File;
  std::memset(&File.Name, 0xFF, sizeof(File.Name));
  File.Type = EFI_FV_FILETYPE_FFS_PAD;
  File.Data.assign(Size - sizeof(EFI_FFS_FILE_HEADER), 0xFF);
  return File;
}

// Serialises header and data. ErasePolarity is true where erased flash reads as ones, and affects
// only how the state byte is stored.
Bytes FileBytes(const FfsFile &File, bool ErasePolarity) {
  const size_t HeaderSize = File.Large ? sizeof(EFI_FFS_FILE_HEADER2) : sizeof(EFI_FFS_FILE_HEADER);
  const size_t Size = HeaderSize + File.Data.size();
  if (Size > (File.Large ? 0xFFFFFFFFu : MAX_SMALL_SIZE)) throw std::length_error("file too large");
  Bytes Out(HeaderSize, 0);
  EFI_FFS_FILE_HEADER Header = {};
  Header.Name = File.Name;
  Header.Type = File.Type;
  Header.Attributes = static_cast<UINT8>(File.Attributes | (File.Large ? FFS_ATTRIB_LARGE_FILE : 0));
  // A large file leaves this field zero and carries its full size in ExtendedSize, which must be
  // in place before the header is summed.
  if (!File.Large) Put24(Header.Size, static_cast<uint32_t>(Size));
  std::memcpy(Out.data(), &Header, sizeof(Header));
  if (File.Large) {
    const auto Extended = static_cast<uint32_t>(Size);
    std::memcpy(Out.data() + offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize), &Extended, 4);
  }
  // Header checksum: with State and FileChecksum counted as 0, the header sums to 0.
  Out[offsetof(EFI_FFS_FILE_HEADER, HeaderChecksum)] =
      static_cast<uint8_t>(0x100 - Sum8(Out.data(), HeaderSize));
  // Set only after the header sum, which needs this byte and State still zero in Out. The sum here
  // covers the data alone, without the header; lacking the checksum attribute, the file gets the
  // fixed value instead.
  Out[offsetof(EFI_FFS_FILE_HEADER, FileChecksum)] =
      (File.Attributes & FFS_ATTRIB_CHECKSUM) != 0
          ? static_cast<uint8_t>(0x100 - Sum8(File.Data.data(), File.Data.size()))
          : FFS_FIXED_CHECKSUM;
  // With erase polarity one, a state bit counts as set when it is stored as 0, so the byte is
  // inverted: 0x07 is written as 0xF8.
  Out[offsetof(EFI_FFS_FILE_HEADER, State)] =
      ErasePolarity ? static_cast<uint8_t>(~File.State) : File.State;
  Out.insert(Out.end(), File.Data.begin(), File.Data.end());
  return Out;
}

}  // namespace flash_image
