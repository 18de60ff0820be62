// The ROM area list: the "ROML" table of the ROM layout file, turned into a GUID HOB
// on first use so that the layout is read from flash once per boot, and walked record
// by record by this module and any later one that finds the HOB.
#pragma once

#include "pei/pi_types.h"

inline constexpr EFI_GUID ROM_LAYOUT_FILE_GUID = {
    0xC91C3C17, 0xFC74, 0x46E5, {0xBD, 0xBE, 0x6F, 0x48, 0x6A, 0x5A, 0x9F, 0x3C}};
inline constexpr EFI_GUID ROM_AREA_LIST_HOB_GUID = {
    0x00781CA1, 0x5DE3, 0x405F, {0xAB, 0xB8, 0x37, 0x9C, 0x3C, 0x07, 0x69, 0x84}};

constexpr UINT32 ROM_LAYOUT_SIGNATURE = 0x4C4D4F52;  // "ROML"
// The table sits past the 24-byte FFS file header and a 20-byte section header.
constexpr UINT32 ROM_LAYOUT_TABLE_OFFSET = 44;
constexpr UINT8 ROM_AREA_VALIDATE_FV = 0x08;  // RomArea.Attributes: check its FV header

// Header of the table in the ROM layout file; EntryCount records of EntrySize bytes
// follow it.
struct ROM_LAYOUT_HEADER {
  UINT32 Signature;
  UINT32 LayoutInfo;
  UINT32 EntrySize;
  UINT32 EntryCount;
};
static_assert(sizeof(ROM_LAYOUT_HEADER) == 16);

// One area of the image. Only Address and Attributes are read here; the other bytes are
// carried unchanged for other users of the list.
struct RomArea {
  UINT8 Opaque0[16];
  UINT32 Address;  // memory address of the area (of its header, for a volume)
  UINT8 Opaque1[16];
  UINT8 Attributes;
  UINT8 Opaque2[3];
};
static_assert(offsetof(RomArea, Address) == 16);
static_assert(offsetof(RomArea, Attributes) == 36);
static_assert(sizeof(RomArea) == 40);

// Data of the ROM area list HOB: this header, then one slot per record.
struct ROM_AREA_LIST_HEADER {
  UINT32 LayoutInfo;
  UINT32 EntrySize;
  UINT32 SlotSize;
  UINT32 Reserved;
};
static_assert(sizeof(ROM_AREA_LIST_HEADER) == 16);

struct ROM_AREA_SLOT {
  UINT32 HobOffset;  // from the start of the HOB to this slot: leads back to the HOB
  UINT32 Reserved;
  ::RomArea RomArea;
};
static_assert(offsetof(ROM_AREA_SLOT, RomArea) == 8);
static_assert(sizeof(ROM_AREA_SLOT) == 48);

// The slots and the 16-bit HobLength hold no more than this, nor longer records.
constexpr UINT32 ROM_AREA_MAX_ENTRY_COUNT = 1364;
constexpr UINT32 ROM_AREA_MAX_ENTRY_SIZE = sizeof(RomArea);

// Creates the ROM area list HOB from the ROM layout file of the boot firmware volume,
// when the file holds a sound table and the HOB can be made.
VOID BuildRomAreaList(VOID);
// First record of the list, building the list on first use; NULL when there is no list
// or it holds no record.
RomArea *GetRomAreaList(VOID);
// The record after Area; NULL at the end, for NULL, or for a record that does not lead
// back to a ROM area list HOB.
RomArea *GetNextRomArea(const RomArea *Area);
