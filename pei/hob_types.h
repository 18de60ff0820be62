// HOB layouts of the PI specification (IA-32).
#pragma once

#include "pei/pi_types.h"

constexpr UINT16 EFI_HOB_TYPE_HANDOFF = 0x0001;
constexpr UINT16 EFI_HOB_TYPE_MEMORY_ALLOCATION = 0x0002;
constexpr UINT16 EFI_HOB_TYPE_RESOURCE_DESCRIPTOR = 0x0003;
constexpr UINT16 EFI_HOB_TYPE_GUID_EXTENSION = 0x0004;
constexpr UINT16 EFI_HOB_TYPE_FV = 0x0005;
// A walk skips such a HOB by its length like any other; only its contents are void.
constexpr UINT16 EFI_HOB_TYPE_UNUSED = 0xFFFE;
constexpr UINT16 EFI_HOB_TYPE_END_OF_HOB_LIST = 0xFFFF;

constexpr UINT32 EFI_HOB_HANDOFF_TABLE_VERSION = 0x0009;

struct EFI_HOB_GENERIC_HEADER {
  UINT16 HobType;
  // Header and data together. NextHob steps by this value, so a length of 0 would keep a walk on
  // the same HOB forever.
  UINT16 HobLength;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_HOB_GENERIC_HEADER) == 8);

struct EFI_HOB_HANDOFF_INFO_TABLE {
  EFI_HOB_GENERIC_HEADER Header;
  UINT32 Version;
  EFI_BOOT_MODE BootMode;
  EFI_PHYSICAL_ADDRESS EfiMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiMemoryBottom;
  // Free memory lies between EfiFreeMemoryBottom and this address; new HOBs take it from the
  // bottom.
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryBottom;
  EFI_PHYSICAL_ADDRESS EfiEndOfHobList;
};
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiMemoryTop) == 16);
static_assert(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) == 56);

// The data starts right after Name, which is why CreateGuidHob returns Hob + 1.
struct EFI_HOB_GUID_TYPE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
};
static_assert(sizeof(EFI_HOB_GUID_TYPE) == 24);

// The 16-bit HobLength limits one HOB to the largest multiple of 8 that it can hold.
constexpr UINT32 HOB_MAX_LENGTH = 0xFFF8;
// 0xFFF8 - 24 = 0xFFE0. One byte more gives 0xFFF9, which rounds up to 0x10000 and no longer fits
// HobLength.
constexpr UINT32 GUID_HOB_MAX_DATA_LENGTH = HOB_MAX_LENGTH - sizeof(EFI_HOB_GUID_TYPE);
static_assert(GUID_HOB_MAX_DATA_LENGTH == 0xFFE0);
