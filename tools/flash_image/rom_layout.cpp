/*
 * Builds the table of flash areas and wraps it in a freeform FFS file. RomLayoutTable writes the
 * header and the records at the stride EntrySize; RomLayoutFile then picks one of two framings,
 * which both put the table at the same file offset.
 */
#include "tools/flash_image/rom_layout.h"

#include <algorithm>
#include <cstring>

namespace flash_image {

namespace {
// With the large header, 28 + 4 + 12 gives the same 44 as 24 + 20 with the normal one.
constexpr size_t LARGE_FILE_FILLER =
    ROM_LAYOUT_TABLE_OFFSET - sizeof(EFI_FFS_FILE_HEADER2) - sizeof(EFI_COMMON_SECTION_HEADER);
static_assert(sizeof(EFI_FFS_FILE_HEADER) + sizeof(EFI_FREEFORM_SUBTYPE_GUID_SECTION) ==
              ROM_LAYOUT_TABLE_OFFSET);
static_assert(LARGE_FILE_FILLER == 12);
}  // namespace

RomArea MakeRomArea(UINT32 Address, UINT8 Attributes, UINT8 Filler) {
  RomArea Area;
  std::memset(&Area, Filler, sizeof(Area));
  Area.Address = Address;
  Area.Attributes = Attributes;
  return Area;
}

Bytes RomLayoutTable(const RomLayout &Layout) {
  // An explicit EntryCount changes only the header; the records written still follow Areas.
  const ROM_LAYOUT_HEADER Header = {
      Layout.Signature, Layout.LayoutInfo, Layout.EntrySize,
      Layout.EntryCount.value_or(static_cast<UINT32>(Layout.Areas.size()))};
  Bytes Out(sizeof(Header) + size_t{Layout.EntrySize} * Layout.Areas.size(), 0);
  std::memcpy(Out.data(), &Header, sizeof(Header));
  uint8_t *Record = Out.data() + sizeof(Header);
  for (const RomArea &Area : Layout.Areas) {
    // A stride of 32 cuts the 40-byte record, and one of 48 leaves 8 zero bytes after it.
    std::memcpy(Record, &Area, std::min<size_t>(sizeof(Area), Layout.EntrySize));
    Record += Layout.EntrySize;
  }
  return Out;
}

FfsFile RomLayoutFile(const RomLayout &Layout, bool Large) {
  const Bytes Table = RomLayoutTable(Layout);
  if (!Large) {
    return SectionFile(ROM_LAYOUT_FILE_GUID, EFI_FV_FILETYPE_FREEFORM,
                       {FreeformSubtypeGuidSection(ROM_LAYOUT_FILE_GUID, Table)});
  }
  Bytes Content(LARGE_FILE_FILLER + Table.size(), 0);
  std::copy(Table.begin(), Table.end(), Content.begin() + LARGE_FILE_FILLER);
  FfsFile File = SectionFile(ROM_LAYOUT_FILE_GUID, EFI_FV_FILETYPE_FREEFORM, {RawSection(Content)});
  File.Large = true;
  return File;
}

}  // namespace flash_image
