#include "tools/image_tools/inspect.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "fv_integrity/rom_area_list.h"
#include "pei/fv_types.h"
#include "tools/flash_image/flash_image.h"
#include "tools/flash_image/section_detail.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/pi_text.h"
#include "tools/image_tools/volume_header.h"

namespace image_tools {

namespace {

constexpr uint32_t FV_BLOCK_MAP_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap);
// The fixed part, one block-map entry and the terminating entry.
constexpr uint32_t FV_MIN_HEADER_LENGTH = FV_BLOCK_MAP_OFFSET + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY);
constexpr uint32_t VOLUME_SCAN_STEP = 8;  // volumes, like files, start 8-byte aligned
constexpr uint32_t FILE_ALIGNMENT = 8;
constexpr uint32_t SECTION_ALIGNMENT = 4;
constexpr uint32_t SECTION_HEADER = sizeof(EFI_COMMON_SECTION_HEADER);
constexpr uint32_t SECTION_HEADER2 = SECTION_HEADER + 4;  // with the 32-bit extended size
constexpr uint32_t SIZE_IN_EXTENDED_FIELD = 0xFFFFFF;
constexpr uint32_t RESET_VECTOR = 0xFFFFFFF0;
constexpr uint64_t FOUR_GB = 0x100000000ull;

// These readers assemble little-endian values byte by byte, so At needs no alignment. They check
// no bounds: the caller must have made sure that the bytes lie inside B.
uint32_t Read16(const Bytes &B, uint64_t At) { return B[At] | (B[At + 1] << 8); }
uint32_t Read24(const Bytes &B, uint64_t At) { return Read16(B, At) | (B[At + 2] << 16); }
uint32_t Read32(const Bytes &B, uint64_t At) {
  // The top byte is widened before the shift; as a promoted int, a value of 0x80 or more would be
  // shifted into the sign bit.
  return Read24(B, At) | (static_cast<uint32_t>(B[At + 3]) << 24);
}
uint64_t Read64(const Bytes &B, uint64_t At) {
  return Read32(B, At) | (static_cast<uint64_t>(Read32(B, At + 4)) << 32);
}
EFI_GUID ReadGuid(const Bytes &B, uint64_t At) {
  EFI_GUID G;
  std::memcpy(&G, B.data() + At, sizeof(G));
  return G;
}
// Alignment must be a power of two for the mask to work: 0x1D aligned to 8 gives 0x24 & ~7 = 0x20.
uint64_t AlignUp(uint64_t Value, uint64_t Alignment) {
  return (Value + Alignment - 1) & ~(Alignment - 1);
}

class Walker {
 public:
  Walker(const Bytes &Image, Inspection &Out) : B(Image), Out(Out) {}

  // Descriptor first; then volumes from the start of the BIOS region (the whole image
  // when it is bare).
  void Run() {
    std::vector<DescriptorProblem> DescriptorProblems;
    Out.Descriptor = ReadDescriptor(B, DescriptorProblems);
    for (const DescriptorProblem &P : DescriptorProblems) Report(P.Offset, "flash descriptor: " + P.Text);
    uint64_t Offset = 0;
    if (Out.Descriptor && DescriptorProblems.empty()) {
      for (const FlashRegion &R : Out.Descriptor->Regions) {
        if (R.Index == REGION_BIOS) Offset = R.Base;
      }
    }
    for (; Offset + FV_SIGNATURE_OFFSET + 4 <= B.size(); Offset += VOLUME_SCAN_STEP) {
      if (Offset + FV_MIN_HEADER_LENGTH > B.size()) {
        if (Read32(B, Offset + FV_SIGNATURE_OFFSET) == EFI_FVH_SIGNATURE) {
          Report(Offset, "volume header at " + Hex(Offset) + " cut short by the end of the image");
        }
        continue;
      }
      if (!LooksLikeVolume(Offset)) continue;
      const uint64_t Used = Volume(static_cast<uint32_t>(Offset));
      Offset += std::max<uint64_t>(AlignUp(Used, VOLUME_SCAN_STEP), VOLUME_SCAN_STEP) - VOLUME_SCAN_STEP;
    }
    if (Out.Volumes.empty()) Report(0, "no firmware volume in the image");
    Covered();
    FindLayout();
  }

  // A volume inside another's FvLength: the outer one's length is wrong, or the inner
  // one is a stray header; either way the reset code and the module see other volumes
  // than the layout means.
  void Covered() {
    for (const VolumeInfo &Inner : Out.Volumes) {
      for (const VolumeInfo &Outer : Out.Volumes) {
        if (Outer.Offset < Inner.Offset && Inner.Offset - Outer.Offset < Outer.Length) {
          Report(Outer.Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength),
                 "volume at " + Hex(Outer.Offset) + ": FvLength " + Hex(Outer.Length) + " covers the volume at " +
                     Hex(Inner.Offset));
        }
      }
    }
  }

 private:
  void Report(uint64_t Offset, std::string Text) {
    Out.Problems.push_back({static_cast<uint32_t>(Offset), std::move(Text)});
  }

  bool ZeroVector(uint64_t Offset) const {
    return std::all_of(B.begin() + Offset, B.begin() + Offset + 16, [](uint8_t X) { return X == 0; });
  }

  // A volume header: "_FVH" with a known file system or a sound revision-2 header, or a
  // known file system behind a zero vector with the signature lost. Code that merely
  // holds the four bytes "_FVH" is not taken for a volume.
  bool LooksLikeVolume(uint64_t Offset) const {
    const bool Signed = Read32(B, Offset + FV_SIGNATURE_OFFSET) == EFI_FVH_SIGNATURE;
    if (!Signed && B[Offset] != 0) return false;  // the common case of a scan, first
    const EFI_GUID Fs = ReadGuid(B, Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid));
    const bool KnownFs = SameGuid(Fs, EFI_FIRMWARE_FILE_SYSTEM2_GUID) ||
                         SameGuid(Fs, EFI_FIRMWARE_FILE_SYSTEM3_GUID);
    if (!Signed) return KnownFs && ZeroVector(Offset);
    if (KnownFs) return true;
    const uint32_t HeaderLength = Read16(B, Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength));
    return B[Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, Revision)] == EFI_FVH_REVISION &&
           HeaderLength >= FV_MIN_HEADER_LENGTH && Offset + HeaderLength <= B.size() &&
           HeaderSum(Offset, HeaderLength) == 0;
  }

  // Adds the header up as 16-bit words; a sound header, its Checksum field included, comes to 0
  // modulo 0x10000. An odd last byte is left out, which keeps Read16() inside HeaderLength.
  uint32_t HeaderSum(uint64_t Offset, uint32_t HeaderLength) const {
    uint32_t Sum = 0;
    for (uint32_t I = 0; I + 1 < HeaderLength; I += 2) Sum += Read16(B, Offset + I);
    return Sum & 0xFFFF;
  }

  // The sum of the block map's entries up to the terminating one, none when the header
  // ends before it.
  std::optional<uint64_t> BlockMapLength(uint32_t Offset, uint32_t HeaderLength) const {
    uint64_t Sum = 0;
    for (uint32_t At = FV_BLOCK_MAP_OFFSET; At + sizeof(EFI_FV_BLOCK_MAP_ENTRY) <= HeaderLength;
         At += sizeof(EFI_FV_BLOCK_MAP_ENTRY)) {
      const uint64_t Blocks = Read32(B, Offset + At), Length = Read32(B, Offset + At + 4);
      if (Blocks == 0 && Length == 0) return Sum;
      Sum += Blocks * Length;
    }
    return std::nullopt;
  }

  // Reads the volume at Offset; answers how much of it its header and files use, where
  // the scan for the next volume goes on.
  uint64_t Volume(uint32_t Offset) {
    VolumeInfo V{};
    V.Offset = Offset;
    V.FileSystem = ReadGuid(B, Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid));
    V.Length = Read64(B, Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength));
    V.Signature = Read32(B, Offset + FV_SIGNATURE_OFFSET) == EFI_FVH_SIGNATURE;
    V.Attributes = Read32(B, Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, Attributes));
    V.HeaderLength = static_cast<uint16_t>(
        Read16(B, Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength)));
    const std::string Where = "volume at " + Hex(Offset);
    if (!V.Signature) Report(Offset + FV_SIGNATURE_OFFSET, Where + ": no \"_FVH\" signature");

    const uint64_t Room = B.size() - Offset;
    uint64_t Used = 0;
    uint64_t Bound = V.Length;
    if (V.Length > Room) {
      Report(Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength),
             Where + ": FvLength " + Hex(V.Length) + " runs past the end of the image (" +
                 Hex(Room) + " bytes left)");
      Bound = Room;
    }
    if (V.HeaderLength < FV_MIN_HEADER_LENGTH || V.HeaderLength % 2 != 0 || V.HeaderLength > Bound) {
      Report(Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength),
             Where + ": header length " + std::to_string(V.HeaderLength) +
                 " (a header needs " + std::to_string(FV_MIN_HEADER_LENGTH) +
                 " bytes or more, even, within the volume)");
    } else {
      V.HeaderSound = true;
      V.ChecksumGood = HeaderSum(Offset, V.HeaderLength) == 0;
      if (!V.ChecksumGood) {
        Report(Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum), Where + ": header checksum bad");
      }
      V.BlockMapLength = BlockMapLength(Offset, V.HeaderLength);
      if (!V.BlockMapLength) {
        Report(Offset + FV_BLOCK_MAP_OFFSET, Where + ": the block map has no terminating entry within the header");
      } else if (*V.BlockMapLength != V.Length) {
        Report(Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength),
               Where + ": FvLength " + Hex(V.Length) + " disagrees with its block map, which adds up to " +
                   Hex(*V.BlockMapLength));
      }
      if (V.Length < V.HeaderLength) {
        Report(Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength),
               Where + ": FvLength " + Hex(V.Length) + " is shorter than its header");
        Used = V.HeaderLength;
      } else {
        Used = Files(V, static_cast<uint32_t>(Bound));
      }
    }
    Out.Volumes.push_back(std::move(V));
    return Used;
  }

  // The first file's offset in the volume, past the extension header when there is one.
  std::optional<uint64_t> FilesStart(VolumeInfo &V, uint32_t Bound) {
    // The offset counts from the start of the volume, and 0 means no extension header. With a
    // 72-byte header the files then start at 72; an extension header at 0x60 of size 0x14 ends at
    // 0x74, so they start at 0x78.
    const uint32_t ExtOffset = Read16(B, V.Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset));
    if (ExtOffset == 0) return AlignUp(V.HeaderLength, FILE_ALIGNMENT);
    if (ExtOffset < V.HeaderLength || uint64_t{ExtOffset} + sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) > Bound) {
      Report(V.Offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset),
             "volume at " + Hex(V.Offset) + ": extension header offset " + Hex(ExtOffset) +
                 " lies outside the volume past its header");
      return std::nullopt;
    }
    V.FvName = ReadGuid(B, V.Offset + ExtOffset);
    const uint32_t ExtSize = Read32(B, V.Offset + ExtOffset + offsetof(EFI_FIRMWARE_VOLUME_EXT_HEADER, ExtHeaderSize));
    // The size includes the fixed part, and the sum is taken in 64 bits so that a huge ExtSize
    // cannot wrap past the test.
    if (ExtSize < sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) || uint64_t{ExtOffset} + ExtSize > Bound) {
      Report(V.Offset + ExtOffset, "volume at " + Hex(V.Offset) + ": extension header size " +
                                       Hex(ExtSize) + " runs out of the volume");
      return std::nullopt;
    }
    return AlignUp(uint64_t{ExtOffset} + ExtSize, FILE_ALIGNMENT);
  }

  // Walks the files; answers where they end in the volume (its free space starts).
  uint64_t Files(VolumeInfo &V, uint32_t Bound) {
    const std::optional<uint64_t> Start = FilesStart(V, Bound);
    if (!Start) return V.HeaderLength;
    const uint8_t Erased = (V.Attributes & EFI_FVB2_ERASE_POLARITY) != 0 ? 0xFF : 0x00;
    uint64_t Pos = *Start;
    while (Pos + sizeof(EFI_FFS_FILE_HEADER) <= Bound) {
      const uint64_t At = V.Offset + Pos;
      if (std::all_of(B.begin() + At, B.begin() + At + sizeof(EFI_FFS_FILE_HEADER),
                      [&](uint8_t X) { return X == Erased; })) {
        break;  // free space
      }
      const std::optional<uint32_t> Size = File(V, At, Bound - Pos, Erased);
      if (!Size) break;
      Pos = AlignUp(Pos + *Size, FILE_ALIGNMENT);
    }
    return std::min<uint64_t>(Pos, Bound);
  }

  // Reads the file at image offset At with Room bytes left in its volume; answers its
  // size, or none when the walk of the volume cannot go on.
  std::optional<uint32_t> File(VolumeInfo &V, uint64_t At, uint64_t Room, uint8_t Erased) {
    FileInfo F{};
    F.Offset = static_cast<uint32_t>(At);
    F.Name = ReadGuid(B, At);
    F.Type = B[At + offsetof(EFI_FFS_FILE_HEADER, Type)];
    F.Attributes = B[At + offsetof(EFI_FFS_FILE_HEADER, Attributes)];
    // State bits are stored relative to the erased value: where erased bytes are 0xFF, a stored
    // 0xF8 becomes 0x07.
    F.State = static_cast<uint8_t>(B[At + offsetof(EFI_FFS_FILE_HEADER, State)] ^ Erased);
    const std::string Where = "file " + GuidText(F.Name) + " at " + Hex(At);
    const bool Large = (F.Attributes & FFS_ATTRIB_LARGE_FILE) != 0;
    F.HeaderSize = Large ? sizeof(EFI_FFS_FILE_HEADER2) : sizeof(EFI_FFS_FILE_HEADER);
    if (F.HeaderSize > Room) {
      Report(At, Where + ": its large-file header runs past the end of the volume");
      return std::nullopt;
    }
    F.Size = Large ? Read32(B, At + offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize))
                   : Read24(B, At + offsetof(EFI_FFS_FILE_HEADER, Size));
    if (F.Size < F.HeaderSize) {
      Report(At + offsetof(EFI_FFS_FILE_HEADER, Size),
             Where + ": size " + Hex(F.Size) + " is smaller than its " +
                 std::to_string(F.HeaderSize) + "-byte header");
      return std::nullopt;
    }
    if (F.Size > Room) {
      Report(At + offsetof(EFI_FFS_FILE_HEADER, Size),
             Where + ": size " + Hex(F.Size) + " runs past the end of the volume (" + Hex(Room) +
                 " bytes left)");
      return std::nullopt;
    }
    // The header checksum is defined with State and FileChecksum taken as zero, so both come out
    // of the sum again. Unsigned wrap-around does no harm, as only the low byte counts.
    uint32_t HeaderSum = 0;
    for (uint32_t I = 0; I < F.HeaderSize; I++) HeaderSum += B[At + I];
    HeaderSum -= B[At + offsetof(EFI_FFS_FILE_HEADER, State)] +
                 B[At + offsetof(EFI_FFS_FILE_HEADER, FileChecksum)];
    F.HeaderChecksumGood = (HeaderSum & 0xFF) == 0;
    const uint8_t FileChecksum = B[At + offsetof(EFI_FFS_FILE_HEADER, FileChecksum)];
    if ((F.Attributes & FFS_ATTRIB_CHECKSUM) != 0) {
      uint32_t Sum = FileChecksum;
      for (uint64_t I = F.HeaderSize; I < F.Size; I++) Sum += B[At + I];
      F.DataChecksumGood = (Sum & 0xFF) == 0;
    } else {
      F.DataChecksumGood = FileChecksum == FFS_FIXED_CHECKSUM;
    }
    if (!F.HeaderChecksumGood) Report(At + offsetof(EFI_FFS_FILE_HEADER, HeaderChecksum), Where + ": header checksum bad");
    if (!F.DataChecksumGood) Report(At + offsetof(EFI_FFS_FILE_HEADER, FileChecksum), Where + ": data checksum bad");
    F.DataAlignment = flash_image::FileDataAlignment(F.Attributes);
    F.HoldsSections = F.Type != EFI_FV_FILETYPE_RAW && F.Type != EFI_FV_FILETYPE_FFS_PAD;
    if (F.HoldsSections) Sections(F, At + F.HeaderSize, At + F.Size);
    // A file with a bad checksum or broken sections is still recorded: its size fits, so the walk
    // can go on.
    V.Files.push_back(std::move(F));
    return V.Files.back().Size;
  }

  // The sections between image offsets Start and End, 4-byte aligned from the file's data.
  void Sections(FileInfo &F, uint64_t Start, uint64_t End) {
    for (uint64_t Pos = Start; Pos + SECTION_HEADER <= End;) {
      SectionInfo S{};
      S.Offset = static_cast<uint32_t>(Pos);
      S.Type = B[Pos + offsetof(EFI_COMMON_SECTION_HEADER, Type)];
      S.Size = Read24(B, Pos);
      S.HeaderSize = SECTION_HEADER;
      const std::string Where = "section at " + Hex(Pos) + " of file " + GuidText(F.Name);
      if (S.Size == SIZE_IN_EXTENDED_FIELD) {
        if (Pos + SECTION_HEADER2 > End) {
          Report(Pos, Where + ": its extended size runs past the end of the file");
          return;
        }
        S.Size = Read32(B, Pos + SECTION_HEADER);
        S.HeaderSize = SECTION_HEADER2;
      }
      if (S.Size < S.HeaderSize || S.Size > End - Pos) {
        Report(Pos, Where + ": size " + Hex(S.Size) +
                        (S.Size < S.HeaderSize ? " is smaller than its header"
                                               : " runs past the end of the file"));
        return;
      }
      if (S.Type == EFI_SECTION_FREEFORM_SUBTYPE_GUID && S.Size >= S.HeaderSize + sizeof(EFI_GUID)) {
        S.SubType = ReadGuid(B, Pos + S.HeaderSize);
      }
      S.Detail = flash_image::SectionDetail(S.Type, Bytes(B.begin() + Pos + S.HeaderSize, B.begin() + Pos + S.Size),
                                            Out.AddressOf(static_cast<uint32_t>(Pos + S.HeaderSize)));
      F.Sections.push_back(S);
      Pos = Start + AlignUp(Pos + S.Size - Start, SECTION_ALIGNMENT);
    }
  }

  // The ROM layout file and its table: in the boot firmware volume where the module
  // looks, else wherever the image holds it (with a note that the module will not).
  void FindLayout() {
    const std::optional<size_t> Boot = Out.BootVolume();
    std::optional<std::pair<size_t, size_t>> Found;
    for (size_t V = 0; V < Out.Volumes.size(); V++) {
      for (size_t F = 0; F < Out.Volumes[V].Files.size(); F++) {
        if (!SameGuid(Out.Volumes[V].Files[F].Name, ROM_LAYOUT_FILE_GUID)) continue;
        // Outside the boot volume the first copy in image order is kept, and one in the boot
        // volume replaces it. When there is no boot volume, V == Boot is false throughout.
        if (!Found || V == Boot) Found = {V, F};
      }
    }
    if (!Found) return;
    const FileInfo &File = Out.Volumes[Found->first].Files[Found->second];
    if (Found->first != Boot) {
      Report(File.Offset, "ROM layout file at " + Hex(File.Offset) +
                              " lies outside the boot firmware volume: the module will not find it");
    }
    Table(Found->first, Found->second, File);
  }

  void Table(size_t Volume, size_t FileIndex, const FileInfo &File) {
    LayoutInfo L{};
    L.Volume = Volume;
    L.File = FileIndex;
    L.TableOffset = File.Offset + ROM_LAYOUT_TABLE_OFFSET;
    const std::string Where = "ROML table at " + Hex(L.TableOffset);
    if (File.Size < ROM_LAYOUT_TABLE_OFFSET + sizeof(ROM_LAYOUT_HEADER)) {
      Report(File.Offset, "ROM layout file at " + Hex(File.Offset) + ": " + std::to_string(File.Size) +
                              " bytes hold no ROML header at byte 44");
      // Recorded even though unusable, with Sound false and no areas, so that a broken table can
      // be told from a missing file.
      Out.Layout = L;
      return;
    }
    L.Signature = Read32(B, L.TableOffset);
    L.LayoutInfo = Read32(B, L.TableOffset + offsetof(ROM_LAYOUT_HEADER, LayoutInfo));
    L.EntrySize = Read32(B, L.TableOffset + offsetof(ROM_LAYOUT_HEADER, EntrySize));
    L.EntryCount = Read32(B, L.TableOffset + offsetof(ROM_LAYOUT_HEADER, EntryCount));
    // Worked out in 64 bits because EntryCount and EntrySize are still unchecked here, and their
    // 32-bit product could wrap to a small value.
    const uint64_t FileEnd = uint64_t{File.Offset} + File.Size;
    const uint64_t TableEnd = uint64_t{L.TableOffset} + sizeof(ROM_LAYOUT_HEADER) +
                              uint64_t{L.EntryCount} * L.EntrySize;
    // The first failing test is the one reported. An EntrySize of 0 passes only with an EntryCount
    // of 0, which is an empty table. The size limit also bounds the copy in Area().
    if (L.Signature != ROM_LAYOUT_SIGNATURE) {
      Report(L.TableOffset, Where + ": signature " + Hex(L.Signature, 8) + ", not \"ROML\"");
    } else if (L.EntrySize > ROM_AREA_MAX_ENTRY_SIZE || (L.EntrySize == 0 && L.EntryCount != 0)) {
      Report(L.TableOffset + offsetof(ROM_LAYOUT_HEADER, EntrySize),
             Where + ": EntrySize " + std::to_string(L.EntrySize) + " (1 to 40 bytes fit a slot)");
    } else if (L.EntryCount > ROM_AREA_MAX_ENTRY_COUNT) {
      Report(L.TableOffset + offsetof(ROM_LAYOUT_HEADER, EntryCount),
             Where + ": EntryCount " + std::to_string(L.EntryCount) + " (at most 1364 fit the HOB)");
    } else if (TableEnd > FileEnd) {
      Report(L.TableOffset + offsetof(ROM_LAYOUT_HEADER, EntryCount),
             Where + ": " + std::to_string(L.EntryCount) + " records of " + std::to_string(L.EntrySize) +
                 " bytes run past the end of the file at " + Hex(FileEnd));
    } else {
      L.Sound = true;
      for (uint32_t I = 0; I < L.EntryCount; I++) L.Areas.push_back(Area(L, I));
    }
    Out.Layout = L;
  }

  // Record I, as much of it as EntrySize holds; the bytes past it read as zero.
  AreaInfo Area(const LayoutInfo &L, uint32_t I) const {
    // Zero-filling gives short records a defined reading: at an EntrySize of 24, name, address and
    // size are present, while Attributes (byte 36) is 0 and Validate() answers false.
    RomArea Record{};
    const uint32_t At = L.TableOffset + sizeof(ROM_LAYOUT_HEADER) + I * L.EntrySize;
    std::memcpy(&Record, B.data() + At, L.EntrySize);
    return AreaOf(Record, At);
  }

  const Bytes &B;
  Inspection &Out;
};

}  // namespace

AreaInfo AreaOf(const RomArea &Record, uint32_t RecordOffset) {
  AreaInfo A{};
  A.RecordOffset = RecordOffset;
  // A name that fills the field has no NUL, so the field's size ends the loop as well. Unprintable
  // bytes become '?', which keeps the name fit for display.
  for (size_t C = 0; C < sizeof(Record.Opaque0) && Record.Opaque0[C] != 0; C++) {
    A.Name += std::isprint(Record.Opaque0[C]) ? static_cast<char>(Record.Opaque0[C]) : '?';
  }
  A.Address = Record.Address;
  std::memcpy(&A.Size, Record.Opaque1, sizeof(A.Size));
  A.Attributes = Record.Attributes;
  return A;
}

bool AreaInfo::Validate() const { return (Attributes & ROM_AREA_VALIDATE_FV) != 0; }

std::optional<uint32_t> Inspection::OffsetOf(uint32_t Address) const {
  // Wraps for an address below Base, so the result counts only after the test beneath. With Base
  // 0xFF000000 and a 16 MB image, 0xFFFFFFF0 gives 0xFFFFF0.
  const uint32_t Offset = Address - Base;
  if (Address < Base || Offset >= Size) return std::nullopt;
  return Offset;
}

std::optional<size_t> Inspection::VolumeAt(uint32_t Address) const {
  const std::optional<uint32_t> Offset = OffsetOf(Address);
  for (size_t I = 0; Offset && I < Volumes.size(); I++) {
    if (Volumes[I].Offset == *Offset) return I;
  }
  return std::nullopt;
}

std::vector<std::string> Inspection::VolumeNames() const {
  std::vector<std::string> Names(Volumes.size());
  for (size_t V = 0; Layout && V < Volumes.size(); V++) {
    for (const AreaInfo &A : Layout->Areas) {
      // An address outside the image has no offset and so matches no volume. If several named
      // areas share the address, the last in the table gives the name.
      if (OffsetOf(A.Address) == Volumes[V].Offset && !A.Name.empty()) Names[V] = A.Name;
    }
  }
  return Names;
}

std::optional<size_t> Inspection::BootVolume() const {
  const std::optional<uint32_t> Reset = OffsetOf(RESET_VECTOR);
  std::optional<size_t> Boot;
  for (size_t I = 0; Reset && I < Volumes.size(); I++) {
    const VolumeInfo &V = Volumes[I];
    if (V.Offset <= *Reset && *Reset - V.Offset < V.Length && (!Boot || V.Offset > Volumes[*Boot].Offset)) Boot = I;
  }
  return Boot;
}

Inspection Inspect(const Bytes &Image, std::optional<uint32_t> Base) {
  if (Image.empty()) throw InputError("the image is empty");
  if (uint64_t{Image.size()} > FOUR_GB) throw InputError("the image is larger than 4 GB");
  const uint64_t Start = Base ? *Base : FOUR_GB - Image.size();
  if (Start + Image.size() > FOUR_GB) {
    throw InputError("an image of " + Hex(Image.size()) + " bytes at " + Hex(Start) +
                     " runs past 0xFFFFFFFF");
  }
  Inspection Out;
  Out.Size = static_cast<uint32_t>(Image.size());
  Out.Base = static_cast<uint32_t>(Start);
  Walker(Image, Out).Run();
  if (Out.OffsetOf(RESET_VECTOR) && !Out.Volumes.empty() && !Out.BootVolume()) {
    Out.Problems.push_back({*Out.OffsetOf(RESET_VECTOR), "no volume holds the reset vector at 0xFFFFFFF0: no boot firmware volume"});
  }
  try {
    RequireFlashPartSize(Image.size());
  } catch (const InputError &E) {
    Out.Problems.push_back({0, E.what()});
  }
  return Out;
}

}  // namespace image_tools
