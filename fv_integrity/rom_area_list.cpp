#include "fv_integrity/rom_area_list.h"

#include "pei/fv_types.h"
#include "pei/hob.h"
#include "pei/hob_types.h"
#include "pei/mem.h"
#include "pei/pei_services.h"

namespace {
constexpr UINT32 BOOT_FIRMWARE_VOLUME = 0;
constexpr UINT32 ROM_AREA_SLOT_SIZE = sizeof(ROM_AREA_SLOT);
// Offset of slot 0 from the start of the HOB.
constexpr UINT32 FIRST_SLOT_OFFSET = sizeof(EFI_HOB_GUID_TYPE) + sizeof(ROM_AREA_LIST_HEADER);
static_assert(FIRST_SLOT_OFFSET == 40);
static_assert(ROM_AREA_MAX_ENTRY_COUNT * ROM_AREA_SLOT_SIZE + sizeof(ROM_AREA_LIST_HEADER) <=
                  GUID_HOB_MAX_DATA_LENGTH,
              "the largest list fits the 16-bit HobLength");

// Size of an FFS file as its header gives it, the large-file header included.
UINT32 FfsFileSize(const EFI_FFS_FILE_HEADER *File) {
  if ((File->Attributes & FFS_ATTRIB_LARGE_FILE) != 0) {
    return reinterpret_cast<const EFI_FFS_FILE_HEADER2 *>(File)->ExtendedSize;
  }
  return File->Size[0] | (File->Size[1] << 8) | (static_cast<UINT32>(File->Size[2]) << 16);
}

// The table is read from flash: it is refused unless its records fit the 40-byte slots,
// the 16-bit HobLength and the file that holds it. Within these bounds
// EntryCount * EntrySize is at most 54,560, so nothing below can overflow.
BOOLEAN IsSoundTable(const ROM_LAYOUT_HEADER *Table, UINT32 FileSize) {
  if (Table->EntrySize > ROM_AREA_MAX_ENTRY_SIZE ||
      (Table->EntrySize == 0 && Table->EntryCount != 0) ||
      Table->EntryCount > ROM_AREA_MAX_ENTRY_COUNT) {
    return FALSE;
  }
  const UINT32 TableEnd =
      ROM_LAYOUT_TABLE_OFFSET + sizeof(ROM_LAYOUT_HEADER) + Table->EntryCount * Table->EntrySize;
  return TableEnd <= FileSize;
}

// The ROML table of the ROM layout file in the boot firmware volume, or NULL.
const ROM_LAYOUT_HEADER *FindRomLayoutTable(VOID) {
  EFI_PEI_FV_HANDLE Volume = nullptr;
  if (EFI_ERROR(PeiFfsFindNextVolume(BOOT_FIRMWARE_VOLUME, &Volume))) {
    return nullptr;
  }
  EFI_PEI_FILE_HANDLE File = nullptr;
  if (EFI_ERROR(PeiFfsFindFileByName(&ROM_LAYOUT_FILE_GUID, Volume, &File)) || File == nullptr) {
    return nullptr;
  }
  // The file handle is the address of the file's header in the memory-mapped volume.
  const auto *Header = static_cast<const EFI_FFS_FILE_HEADER *>(File);
  const UINT32 FileSize = FfsFileSize(Header);
  if (FileSize < ROM_LAYOUT_TABLE_OFFSET + sizeof(ROM_LAYOUT_HEADER)) {
    return nullptr;
  }
  const auto *Table = reinterpret_cast<const ROM_LAYOUT_HEADER *>(
      static_cast<const UINT8 *>(File) + ROM_LAYOUT_TABLE_OFFSET);
  if (Table->Signature != ROM_LAYOUT_SIGNATURE || !IsSoundTable(Table, FileSize)) {
    return nullptr;
  }
  return Table;
}
}  // namespace

VOID BuildRomAreaList(VOID) {
  const ROM_LAYOUT_HEADER *Table = FindRomLayoutTable();
  if (Table == nullptr) {
    return;
  }
  const UINT32 Count = Table->EntryCount;
  const UINT32 EntrySize = Table->EntrySize;
  auto *List = static_cast<ROM_AREA_LIST_HEADER *>(CreateGuidHob(
      &ROM_AREA_LIST_HOB_GUID, Count * ROM_AREA_SLOT_SIZE + sizeof(ROM_AREA_LIST_HEADER)));
  if (List == nullptr) {
    return;
  }
  List->LayoutInfo = Table->LayoutInfo;
  List->EntrySize = EntrySize;
  List->SlotSize = ROM_AREA_SLOT_SIZE;
  List->Reserved = 0;

  auto *Slot = reinterpret_cast<ROM_AREA_SLOT *>(List + 1);
  const UINT8 *Record = reinterpret_cast<const UINT8 *>(Table + 1);
  for (UINT32 Index = 0; Index < Count; Index++, Slot++, Record += EntrySize) {
    Slot->HobOffset = FIRST_SLOT_OFFSET + Index * ROM_AREA_SLOT_SIZE;
    Slot->Reserved = 0;
    // A record shorter than 40 bytes leaves the rest of its RomArea zero.
    MemZero(&Slot->RomArea, sizeof(RomArea));
    MemCopy(&Slot->RomArea, Record, EntrySize);
  }
}

RomArea *GetRomAreaList(VOID) {
  auto *Hob = static_cast<UINT8 *>(FindFirstGuidHob(&ROM_AREA_LIST_HOB_GUID));
  if (Hob == nullptr) {
    BuildRomAreaList();
    Hob = static_cast<UINT8 *>(FindFirstGuidHob(&ROM_AREA_LIST_HOB_GUID));
    if (Hob == nullptr) {
      return nullptr;
    }
  }
  // A HOB of this name may come from another module: a slot counts only when it lies
  // whole inside the HOB, so no record is read past the HOB's end.
  const UINT32 HobLength = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob)->HobLength;
  if (FIRST_SLOT_OFFSET + ROM_AREA_SLOT_SIZE > HobLength) {
    return nullptr;
  }
  return &reinterpret_cast<ROM_AREA_SLOT *>(Hob + FIRST_SLOT_OFFSET)->RomArea;
}

RomArea *GetNextRomArea(const RomArea *Area) {
  if (Area == nullptr) {
    return nullptr;
  }
  const UINTN Slot = reinterpret_cast<UINTN>(Area) - offsetof(ROM_AREA_SLOT, RomArea);
  const UINT32 HobOffset = reinterpret_cast<const ROM_AREA_SLOT *>(Slot)->HobOffset;
  auto *Hob = reinterpret_cast<UINT8 *>(Slot - HobOffset);
  const auto *GuidHob = reinterpret_cast<const EFI_HOB_GUID_TYPE *>(Hob);
  if (!GuidEquals(&GuidHob->Name, &ROM_AREA_LIST_HOB_GUID)) {
    return nullptr;
  }
  const UINT32 SlotSize =
      reinterpret_cast<const ROM_AREA_LIST_HEADER *>(GuidHob + 1)->SlotSize;
  // A stride shorter than a slot would hand out overlapping records, and a stride of 0
  // would never end the walk.
  if (SlotSize < ROM_AREA_SLOT_SIZE) {
    return nullptr;
  }
  // Offsets from the HOB's start, in 64 bits: no stride can wrap past the HOB.
  const UINT64 NextOffset = static_cast<UINT64>(HobOffset) + SlotSize;
  if (NextOffset < FIRST_SLOT_OFFSET ||
      NextOffset + ROM_AREA_SLOT_SIZE > GuidHob->Header.HobLength) {
    return nullptr;
  }
  return &reinterpret_cast<ROM_AREA_SLOT *>(Hob + static_cast<UINT32>(NextOffset))->RomArea;
}
