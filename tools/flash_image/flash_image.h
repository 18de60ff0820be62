// Builder of flash images holding PI firmware volumes and FFS files, for tests and tools:
//
//   flash_image::Volume Bfv{.Length = 0x10000};
//   Bfv.Files.push_back(flash_image::SectionFile(ROM_LAYOUT_GUID, EFI_FV_FILETYPE_FREEFORM,
//       {flash_image::FreeformSubtypeGuidSection(ROML_GUID, Table)}));
//   flash_image::Image Flash(0x100000);
//   Flash.AddVolume(0xF0000, Bfv);
//
// Everything is written as the PI specification lays it out: volume header with block
// map and checksum, FFS headers with their checksums and polarity-correct state bits,
// files 8-byte aligned, free space and the rest of the image erased.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pei/fv_types.h"
#include "pei/pei_services_table.h"

namespace flash_image {

using Bytes = std::vector<uint8_t>;

// Sections (the common 4-byte header, then the content).
Bytes Section(EFI_SECTION_TYPE Type, const Bytes &Content);
Bytes RawSection(const Bytes &Content);
Bytes FreeformSubtypeGuidSection(const EFI_GUID &SubType, const Bytes &Content);
// Sections one after the other, each starting 4-byte aligned.
Bytes JoinSections(const std::vector<Bytes> &Sections);

// A section whose content must start at a multiple of DataAlignment (a power of two)
// counted from the start of the file's data.
struct AlignedSection {
  Bytes Section;
  uint32_t DataAlignment = 1;
};
// Like JoinSections, with an EFI_SECTION_RAW pad section ahead of each section that
// would otherwise start its content off its alignment.
Bytes JoinAlignedSections(const std::vector<AlignedSection> &Sections);

// FFS file data alignment: Attributes bits 3-5 select 1, 16, 128, 512 bytes, 1, 4, 32 or
// 64 KB, counted from the volume's base; the volume's base must be aligned as much.
constexpr UINT8 FFS_ATTRIB_DATA_ALIGNMENT = 0x38;
constexpr uint32_t FFS_MAX_DATA_ALIGNMENT = 0x10000;
// The attribute bits of the smallest FFS alignment of at least Alignment bytes; throws
// std::invalid_argument above 64 KB.
UINT8 DataAlignmentAttribute(uint32_t Alignment);
// The alignment in bytes a file's attributes ask of its data.
uint32_t FileDataAlignment(UINT8 Attributes);

// EFI_FVB2_ALIGNMENT: log2 of the alignment the volume's base needs, bits 16-20.
constexpr UINT32 EFI_FVB2_ALIGNMENT = 0x001F0000;
constexpr unsigned EFI_FVB2_ALIGNMENT_SHIFT = 16;

// The logical state of a valid file: header and data written completely.
constexpr UINT8 FILE_STATE_VALID =
    EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID;

struct FfsFile {
  EFI_GUID Name{};
  EFI_FV_FILETYPE Type = EFI_FV_FILETYPE_FREEFORM;
  UINT8 Attributes = 0;  // FFS_ATTRIB_CHECKSUM asks for a data checksum
  Bytes Data;            // everything after the file header
  bool Large = false;    // a 28-byte header with a 32-bit size
  UINT8 State = FILE_STATE_VALID;  // logical bits; written inverted when the polarity is 1
};

FfsFile RawFile(const EFI_GUID &Name, const Bytes &Data, EFI_FV_FILETYPE Type = EFI_FV_FILETYPE_RAW);
FfsFile SectionFile(const EFI_GUID &Name, EFI_FV_FILETYPE Type, const std::vector<Bytes> &Sections);
// A file of aligned sections whose data alignment attribute covers the largest of them,
// so that each section's content lies aligned in the volume and in the flash image.
FfsFile AlignedSectionFile(const EFI_GUID &Name, EFI_FV_FILETYPE Type,
                           const std::vector<AlignedSection> &Sections);
// A pad file whose whole size, header included, is Size bytes (at least 24).
FfsFile PadFile(uint32_t Size);
// The bytes of one file as it lies in a volume of the given erase polarity.
Bytes FileBytes(const FfsFile &File, bool ErasePolarity);

struct Volume {
  uint32_t Length = 0x10000;  // FvLength
  uint32_t BlockSize = 0x1000;  // one block of Length when Length is not a multiple
  bool ErasePolarity = true;
  UINT32 Attributes = 0;  // further EFI_FVB2 attributes; the polarity bit is added
  std::optional<EFI_GUID> FileSystem{};  // default: FFS2, or FFS3 when a file is large
  std::optional<EFI_GUID> FvName{};    // given: an extension header follows the header
  std::vector<FfsFile> Files{};
  // Where the volume lies when the image is mapped. Given, the PE32 images of its SEC,
  // PEI core and PEIM files are rebased to where they lie, to execute in place.
  std::optional<uint32_t> Address{};
};

// The name of the file that ends a boot volume (the reset vector's code at the top of
// the address space). BuildVolume places it last, ending at the volume's end.
constexpr EFI_GUID EFI_FFS_VOLUME_TOP_FILE_GUID = {
    0x1BA0062E, 0xC779, 0x4582, {0x85, 0x66, 0x33, 0x6A, 0xE8, 0xF7, 0x8F, 0x09}};

// The alignment the volume's base needs: that of its most aligned file's data.
uint32_t VolumeAlignment(const Volume &V);

// Length bytes: header, files back to back at 8-byte alignment, erased free space. A
// file whose attributes ask for data alignment is preceded by a pad file that brings its
// data there, and the header's EFI_FVB2_ALIGNMENT covers it (an alignment given in
// V.Attributes is kept when it is enough). Throws std::length_error when the files do
// not fit, std::invalid_argument for an alignment that cannot be met or a Volume Top
// File that is not the last file or cannot end the volume on an 8-byte boundary. FileOffsets, when given, receives
// each file's offset in the volume, in the order of V.Files.
Bytes BuildVolume(const Volume &V, std::vector<uint32_t> *FileOffsets = nullptr);
// Sets the 16-bit header checksum so that the words of the first HeaderLength bytes of
// the volume at Header sum to 0; no more than Available bytes are read.
void FixHeaderChecksum(uint8_t *Header, size_t Available);

class Image {
 public:
  explicit Image(uint32_t Size) : Content(Size, 0xFF) {}

  // Writes a volume at Offset; answers its index among the image's volumes. Throws
  // std::invalid_argument when Offset is not a multiple of VolumeAlignment(V).
  size_t AddVolume(uint32_t Offset, const Volume &V);
  // Writes any bytes (a layout table, a hand-made header) at Offset.
  void Place(uint32_t Offset, const Bytes &Data);

  const Bytes &Data() const { return Content; }
  uint32_t Size() const { return static_cast<uint32_t>(Content.size()); }
  const std::vector<uint32_t> &VolumeOffsets() const { return Offsets; }
  // Offset in the image of the first file named Name in volume Index, or none.
  std::optional<uint32_t> FileOffset(size_t Index, const EFI_GUID &Name) const;

  // Damage to volume Index. With Recompute the header checksum is made valid again, so
  // that only the named field is wrong; Stale leaves it as it was.
  enum class Checksum { Recompute, Stale };
  void CorruptSignature(size_t Index, Checksum C = Checksum::Recompute);
  void SetFvLength(size_t Index, uint64_t Length, Checksum C = Checksum::Recompute);
  void SetHeaderLength(size_t Index, uint16_t Length, Checksum C = Checksum::Recompute);
  void SetExtHeaderOffset(size_t Index, uint16_t Offset, Checksum C = Checksum::Recompute);
  void SetAttributes(size_t Index, UINT32 Attributes, Checksum C = Checksum::Recompute);
  // Writes Data at Offset from the start of volume Index (any field, any file).
  void PatchVolume(size_t Index, uint32_t Offset, const Bytes &Data,
                   Checksum C = Checksum::Stale);

 private:
  uint8_t *VolumeAt(size_t Index);
  void Finish(size_t Index, Checksum C);
  struct PlacedFile {
    EFI_GUID Name;
    uint32_t Offset;  // in the image
  };
  Bytes Content;
  std::vector<uint32_t> Offsets;
  std::vector<std::vector<PlacedFile>> Files;
};

}  // namespace flash_image
