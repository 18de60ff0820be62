// The flash-image inspector: the flash descriptor's regions of a whole SPI part, the
// volumes of the BIOS region, their FFS files and sections, and the ROM layout file with
// its "ROML" table, read with a bound on every length. Nothing outside the image's bytes
// is read, whatever a header claims; what is malformed is listed with its offset and the
// walk goes on where it safely can. A volume whose FvLength runs over its neighbours
// does not hide them: the scan goes on after the volume's last file.
//
//   image_tools::Inspection I = image_tools::Inspect(Bytes);   // image ends at 4 GB
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fv_integrity/rom_area_list.h"
#include "pei/pi_types.h"
#include "tools/image_tools/flash_part.h"

namespace image_tools {

using Bytes = std::vector<uint8_t>;

struct Problem {
  uint32_t Offset;  // in the image
  std::string Text;
};

struct SectionInfo {
  uint32_t Offset;  // of the section header, in the image
  uint32_t Size;    // header included
  uint8_t Type;
  uint32_t HeaderSize;
  std::optional<EFI_GUID> SubType;  // freeform sub-type GUID sections
  std::string Detail;  // what an image, name or version section holds (section_detail.h)
};

struct FileInfo {
  uint32_t Offset;  // of the file header, in the image
  uint32_t Size;    // header included
  uint32_t HeaderSize;
  EFI_GUID Name;
  uint8_t Type;
  uint8_t Attributes;
  uint8_t State;  // logical bits, the volume's erase polarity undone
  bool HeaderChecksumGood;
  bool DataChecksumGood;  // against the data sum, or 0xAA when no data checksum is asked
  uint32_t DataAlignment;
  bool HoldsSections;  // raw and pad files hold bytes, the others sections
  std::vector<SectionInfo> Sections;
};

struct VolumeInfo {
  uint32_t Offset;  // in the image
  uint64_t Length;  // FvLength as written
  std::optional<uint64_t> BlockMapLength;  // what the block map adds up to, when it is readable
  uint16_t HeaderLength;
  bool HeaderSound;  // a header length the volume holds; checksum and files depend on it
  bool ChecksumGood;
  EFI_GUID FileSystem;
  bool Signature;  // "_FVH" at offset 40
  uint32_t Attributes;
  std::optional<EFI_GUID> FvName;  // from the extension header
  std::vector<FileInfo> Files;
};

struct AreaInfo {
  uint32_t RecordOffset;  // in the image
  std::string Name;       // record bytes 0 to 15: ASCII, NUL-padded (empty: unnamed)
  uint32_t Address;       // record bytes 16 to 19
  uint32_t Size;          // record bytes 20 to 23 (0: not given)
  uint8_t Attributes;     // record byte 36
  bool Validate() const;  // marked for the volume check
};

// A record of the table (or of the module's list) read as the image tools read it.
AreaInfo AreaOf(const RomArea &Record, uint32_t RecordOffset = 0);

struct LayoutInfo {
  size_t Volume;  // index in Inspection::Volumes
  size_t File;    // index in that volume's Files
  uint32_t TableOffset;  // of the ROML header, in the image
  uint32_t Signature;
  uint32_t LayoutInfo;
  uint32_t EntrySize;
  uint32_t EntryCount;
  bool Sound;  // the table lies in its file within the limits the module accepts
  std::vector<AreaInfo> Areas;
};

struct Inspection {
  uint32_t Size;
  uint32_t Base;  // memory address of image byte 0
  std::optional<FlashDescriptor> Descriptor;  // a whole SPI part's
  std::vector<VolumeInfo> Volumes;
  std::optional<LayoutInfo> Layout;
  std::vector<Problem> Problems;

  // Image offset of a memory address, or none outside the image.
  std::optional<uint32_t> OffsetOf(uint32_t Address) const;
  uint32_t AddressOf(uint32_t Offset) const { return Base + Offset; }
  // The volume whose header is at Address, or none.
  std::optional<size_t> VolumeAt(uint32_t Address) const;
  // Each volume's name: that of the layout area at its address, or empty.
  std::vector<std::string> VolumeNames() const;
  // The boot firmware volume, as the reset code finds it: the volume holding the reset
  // vector at 0xFFFFFFF0 (of volumes that all do, the highest); none when none does.
  std::optional<size_t> BootVolume() const;
};

// Base defaults to ending the image at 0xFFFFFFFF. Throws InputError for an empty image
// or one that does not fit below 4 GB at Base. An image that breaks the flash image rule
// (flash_part.h), a malformed descriptor and, for an image ending at 4 GB, no volume at
// the reset vector are among the problems.
Inspection Inspect(const Bytes &Image, std::optional<uint32_t> Base = std::nullopt);

}  // namespace image_tools
