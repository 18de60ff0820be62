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

namespace {
// The walk of both searches: the first HOB at or after HobStart for which Matches is
// TRUE. The end-of-list HOB is tested before anything else, so it is never matched and
// its length never read.
template <typename MATCH>
VOID *FindNextHob(const VOID *HobStart, MATCH Matches) {
  for (const VOID *Hob = HobStart; Header(Hob)->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST;
       Hob = NextHob(Hob)) {
    if (Matches(Hob)) {
      return const_cast<VOID *>(Hob);
    }
  }
  return nullptr;
}
}  // namespace

VOID *FindNextHobOfType(UINT16 Type, const VOID *HobStart) {
  return FindNextHob(HobStart, [Type](const VOID *Hob) { return Header(Hob)->HobType == Type; });
}

// One walk testing each HOB's type, then its name: it finds the HOB that stepping from
// one GUID HOB to the next would find.
VOID *FindNextGuidHob(const EFI_GUID *Guid, const VOID *HobStart) {
  return FindNextHob(HobStart, [Guid](const VOID *Hob) {
    return Header(Hob)->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
           GuidEquals(Guid, &static_cast<const EFI_HOB_GUID_TYPE *>(Hob)->Name);
  });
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
