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

// True when Length bytes from At reach past 0xFFFFFFFF, the top of the address space.
inline BOOLEAN RunsPastTop(const VOID *At, UINT32 Length) {
  const UINT32 Room = 0u - static_cast<UINT32>(reinterpret_cast<UINTN>(At));  // 0: all 4 GB
  return Room != 0 && Length > Room ? TRUE : FALSE;
}

// The table is memory-mapped flash and is read in place, its size not compared with the
// file's: it is refused only when its records cannot fit the 40-byte slots or the
// 16-bit HobLength, or would run past 4 GB. Within these bounds EntryCount * EntrySize
// is at most 54,560, so nothing below can overflow.
BOOLEAN IsSoundTable(const ROM_LAYOUT_HEADER *Table) {
  if (Table->EntrySize > ROM_AREA_MAX_ENTRY_SIZE ||
      (Table->EntrySize == 0 && Table->EntryCount != 0) ||
      Table->EntryCount > ROM_AREA_MAX_ENTRY_COUNT) {
    return FALSE;
  }
  return !RunsPastTop(Table + 1, Table->EntryCount * Table->EntrySize);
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
  if (RunsPastTop(File, ROM_LAYOUT_TABLE_OFFSET + sizeof(ROM_LAYOUT_HEADER))) {
    return nullptr;
  }
  const auto *Table = reinterpret_cast<const ROM_LAYOUT_HEADER *>(
      static_cast<const UINT8 *>(File) + ROM_LAYOUT_TABLE_OFFSET);
  if (Table->Signature != ROM_LAYOUT_SIGNATURE || !IsSoundTable(Table)) {
    return nullptr;
  }
  return Table;
}
// The list HOB, or NULL. One body for its three searches.
__attribute__((noinline)) UINT8 *FindListHob(VOID) {
  return static_cast<UINT8 *>(FindFirstGuidHob(&ROM_AREA_LIST_HOB_GUID));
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
  const UINT32 End = FIRST_SLOT_OFFSET + Count * ROM_AREA_SLOT_SIZE;
  for (UINT32 Offset = FIRST_SLOT_OFFSET; Offset < End;
       Offset += ROM_AREA_SLOT_SIZE, Slot++, Record += EntrySize) {
    // A record shorter than 40 bytes leaves the rest of its RomArea zero.
    MemZero(Slot, sizeof(*Slot));
    Slot->HobOffset = Offset;
    MemCopy(&Slot->RomArea, Record, EntrySize);
  }
}

// Out of line: inlined into the volume check's walk, its only caller in the module, it
// takes 8 bytes more there.
__attribute__((noinline)) RomArea *GetRomAreaList(VOID) {
  auto *Hob = FindListHob();
  if (Hob == nullptr) {
    BuildRomAreaList();
    Hob = FindListHob();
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

// The list HOB is found in the HOB list, never through a slot's HobOffset: a list made
// by another module could send a wild back-link anywhere in memory. A handle counts only
// when its slot lies whole inside the HOB and its HobOffset leads back to the HOB's own
// start; every slot handed out lies whole inside the HOB too.
RomArea *GetNextRomArea(const RomArea *Area) {
  if (Area == nullptr) {
    return nullptr;
  }
  auto *Hob = FindListHob();
  if (Hob == nullptr) {
    return nullptr;
  }
  const UINT32 HobLength = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob)->HobLength;
  // The slot's offset from the HOB's start; a handle below the HOB wraps it far beyond.
  const UINT32 Offset = static_cast<UINT32>(reinterpret_cast<UINTN>(Area) -
                                            offsetof(ROM_AREA_SLOT, RomArea) -
                                            reinterpret_cast<UINTN>(Hob));
  // The slot lies whole inside the HOB when FIRST_SLOT_OFFSET <= Offset and Offset plus a
  // slot stays within HobLength: one unsigned comparison once the HOB can hold a slot at
  // all, since an Offset below the first slot wraps far beyond.
  if (HobLength < FIRST_SLOT_OFFSET + ROM_AREA_SLOT_SIZE ||
      Offset - FIRST_SLOT_OFFSET > HobLength - FIRST_SLOT_OFFSET - ROM_AREA_SLOT_SIZE ||
      reinterpret_cast<const ROM_AREA_SLOT *>(Hob + Offset)->HobOffset != Offset) {
    return nullptr;
  }
  const UINT32 SlotSize =
      reinterpret_cast<const ROM_AREA_LIST_HEADER *>(Hob + sizeof(EFI_HOB_GUID_TYPE))->SlotSize;
  // A stride shorter than a slot would hand out overlapping records, a stride of 0 would
  // never end the walk, and one that is no multiple of 4 would misalign the handles. The
  // next slot must lie whole inside the HOB as well.
  if (SlotSize < ROM_AREA_SLOT_SIZE || SlotSize % sizeof(UINT32) != 0 ||
      SlotSize > HobLength - Offset - ROM_AREA_SLOT_SIZE) {
    return nullptr;
  }
  return &reinterpret_cast<ROM_AREA_SLOT *>(Hob + Offset + SlotSize)->RomArea;
}
