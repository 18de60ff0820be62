#include "pei/hob.h"

#include "pei/mem.h"
#include "pei/pei_services.h"

namespace {
const EFI_HOB_GENERIC_HEADER *Header(const VOID *Hob) {
  return static_cast<const EFI_HOB_GENERIC_HEADER *>(Hob);
}
}  // namespace

const VOID *NextHob(const VOID *Hob) {
  return static_cast<const UINT8 *>(Hob) + Header(Hob)->HobLength;
}

// One body: FindNextGuidHob calls it twice, and inlined it would be repeated there.
__attribute__((noinline)) VOID *FindNextHobOfType(UINT16 Type, const VOID *HobStart) {
  const VOID *Hob = HobStart;
  while (Header(Hob)->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST) {
    if (Header(Hob)->HobType == Type) {
      return const_cast<VOID *>(Hob);
    }
    Hob = NextHob(Hob);
  }
  return nullptr;
}

VOID *FindNextGuidHob(const EFI_GUID *Guid, const VOID *HobStart) {
  VOID *Hob = FindNextHobOfType(EFI_HOB_TYPE_GUID_EXTENSION, HobStart);
  while (Hob != nullptr) {
    if (GuidEquals(Guid, &static_cast<const EFI_HOB_GUID_TYPE *>(Hob)->Name)) {
      return Hob;
    }
    Hob = FindNextHobOfType(EFI_HOB_TYPE_GUID_EXTENSION, NextHob(Hob));
  }
  return nullptr;
}

VOID *FindFirstGuidHob(const EFI_GUID *Guid) {
  VOID *HobList = nullptr;
  // The Foundation publishes the list before any module runs; should it ever fail,
  // there is no list to search.
  if (EFI_ERROR(PeiGetHobList(&HobList)) || HobList == nullptr) {
    return nullptr;
  }
  return FindNextGuidHob(Guid, HobList);
}

VOID *CreateGuidHob(const EFI_GUID *Guid, UINT32 DataLength) {
  // HobLength is 16 bits: a longer HOB cannot be described, so none is made.
  if (DataLength > GUID_HOB_MAX_DATA_LENGTH) {
    return nullptr;
  }
  const UINT16 Length = static_cast<UINT16>(DataLength + sizeof(EFI_HOB_GUID_TYPE));
  auto *Hob = static_cast<EFI_HOB_GUID_TYPE *>(PeiCreateHob(EFI_HOB_TYPE_GUID_EXTENSION, Length));
  if (Hob == nullptr) {
    return nullptr;
  }
  MemCopy(&Hob->Name, Guid, sizeof(EFI_GUID));
  return Hob + 1;
}
