// The ROM layout file: the FFS file of the boot firmware volume that carries the
// "ROML" table of the image's areas, one record per area.
//
//   flash_image::RomLayout Layout;
//   Layout.Areas = {flash_image::MakeRomArea(0xFF800000, ROM_AREA_VALIDATE_FV)};
//   Bfv.Files.push_back(flash_image::RomLayoutFile(Layout));
#pragma once

#include <optional>
#include <vector>

#include "fv_integrity/rom_area_list.h"
#include "tools/flash_image/flash_image.h"

namespace flash_image {

// A 40-byte record with the fields the module reads; the other bytes are Filler.
RomArea MakeRomArea(UINT32 Address, UINT8 Attributes, UINT8 Filler = 0);

struct RomLayout {
  UINT32 Signature = ROM_LAYOUT_SIGNATURE;
  UINT32 LayoutInfo = 0;
  // Stride of the records in the file: each area is cut to it, or followed by zero
  // bytes up to it.
  UINT32 EntrySize = sizeof(RomArea);
  std::vector<RomArea> Areas;
  // The header's EntryCount, when it is to differ from the records written.
  std::optional<UINT32> EntryCount;
};

// The table: the 16-byte header, then the records.
Bytes RomLayoutTable(const RomLayout &Layout);

// The FFS file named ROM_LAYOUT_FILE_GUID holding the table at byte 44 of the file.
// Normally the table sits in a freeform sub-type GUID section (20-byte header) after
// the 24-byte file header. With Large the file has the 28-byte header, and a raw
// section whose content starts with 12 zero bytes keeps the table at byte 44.
FfsFile RomLayoutFile(const RomLayout &Layout, bool Large = false);

}  // namespace flash_image
