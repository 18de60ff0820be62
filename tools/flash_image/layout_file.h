// Flash layouts as JSON files (docs/layout.md): the part's size, its volumes with their
// files, and the ROM layout areas with their attributes, read once into plain
// structures and built with this library. The images of the workbench and of the
// emulated machine are described this way in images/.
//
//   flash_image::Layout L = flash_image::ParseLayout(Text);
//   flash_image::Image Flash = flash_image::BuildLayout(L, {{"code", CodeBytes}});
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fv_integrity/rom_area_list.h"
#include "tools/flash_image/flash_image.h"

namespace flash_image {

// A layout file that cannot be used; the message names the field ("volumes[2].length").
class LayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class FileKind {
  Raw,            // Fill bytes, or the bytes of an input
  Pad,            // a pad file of Size bytes, header included
  LayoutFile,     // the ROM layout file holding the areas
  VolumeTopFile,  // the bytes of an input, ending at the volume's end
  Module,         // a PE32 input as a PEIM: dependency expression and aligned PE32 section
  Ffs,            // a whole FFS file input, as it stands (rebased in a volume executing in place)
};

struct LayoutFileEntry {
  FileKind Kind = FileKind::Raw;
  EFI_GUID Name{};
  EFI_FV_FILETYPE Type = EFI_FV_FILETYPE_RAW;
  uint32_t Size = 0;             // Raw with Fill; Pad
  uint8_t Fill = 0;
  std::string Input;             // Raw, VolumeTopFile, Module, Ffs: the input's name
};

struct LayoutVolume {
  std::string Name;
  uint32_t Address = 0;
  uint32_t Length = 0;
  bool Boot = false;            // the boot firmware volume (volume 0 of the image)
  bool ExecuteInPlace = false;  // PE32 images rebased to where they lie
  std::vector<LayoutFileEntry> Files;
};

struct LayoutArea {
  std::string Name;      // up to 16 characters, kept in the record's first bytes
  uint32_t Address = 0;
  uint32_t Size = 0;
  uint8_t Attributes = 0;
};

struct Layout {
  uint32_t Size = 0;     // the part ends at 4 GB
  uint32_t LayoutInfo = 0;
  std::vector<LayoutVolume> Volumes;
  std::vector<LayoutArea> Areas;  // in the order the table lists them

  uint32_t Base() const { return static_cast<uint32_t>(0x100000000ull - Size); }
  // The volume or area of that name; throws LayoutError when there is none.
  const LayoutVolume &Volume(const std::string &Name) const;
  const LayoutArea &Area(const std::string &Name) const;
};

// Throws LayoutError for text that is not JSON or a field it cannot use.
Layout ParseLayout(const std::string &Text);

// An areas file: {"layout_info": N, "areas": [...]}, each area as in a flash layout with
// its own name, address and size (there are no volumes to name). The Layout has no size
// and no volumes. Throws LayoutError.
Layout ParseAreasFile(const std::string &Text);

// The ROM layout file of L: its LayoutInfo and one record per area.
FfsFile RomLayoutFileOf(const Layout &L);

// The ROM layout file's record of an area: the name in bytes 0 to 15, the address, the
// size in bytes 20 to 23, the attributes; the other bytes zero.
RomArea LayoutAreaRecord(const LayoutArea &Area);

using LayoutInputs = std::map<std::string, Bytes>;
// Files whose input is not given are left out when SkipMissing is set (the workbench's
// image has no code), else they are a LayoutError. Volume 0 of the image is the boot
// volume; the others follow in the file's order.
Image BuildLayout(const Layout &L, const LayoutInputs &Inputs, bool SkipMissing = false);

}  // namespace flash_image
