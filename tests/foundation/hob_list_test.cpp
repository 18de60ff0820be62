// The Foundation's HOB list: PHIT first, 8-byte-aligned HOBs, end-of-list last, and a
// full area answered with EFI_OUT_OF_RESOURCES. The HOB area is an exactly-sized heap
// block, so a write past it trips the sanitizer build.
#include <gtest/gtest.h>

#include "tools/workbench/workbench.h"

namespace {

// Drives HOB creation through the PEI Services table and checks the resulting memory against what
// the workbench reports. The helper here reads the end-of-list address out of the PHIT HOB, so the
// tests find the end as a consumer of the list would. That address moves with each HOB created, so
// it has to be read again after a creation instead of being kept. Each test builds its own
// workbench, and with it a fresh list.
const EFI_HOB_GENERIC_HEADER *EndOfList(bench::Workbench &Bench) {
  auto *Phit = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE *>(Bench.HobList());
  return reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(
      static_cast<UINTN>(Phit->EfiEndOfHobList));
}

TEST(HobList, StartsWithThePhitHobAndEndsWithTheEndOfListHob) {
  bench::Workbench Bench({.HobAreaSize = 0x1000, .BootMode = 0x20});
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  VOID *Head = nullptr;
  ASSERT_EQ((*S)->GetHobList(S, &Head), EFI_SUCCESS);
  auto *Phit = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE *>(Head);
  EXPECT_EQ(reinterpret_cast<UINTN>(Head) % 8, 0u);
  EXPECT_EQ(Phit->Header.HobType, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ(Phit->Header.HobLength, sizeof(EFI_HOB_HANDOFF_INFO_TABLE));
  EXPECT_EQ(Phit->Version, EFI_HOB_HANDOFF_TABLE_VERSION);
  EXPECT_EQ(Phit->BootMode, 0x20u);
  const auto *End = EndOfList(Bench);
  // With no HOB created yet, the end HOB directly follows the PHIT HOB.
  EXPECT_EQ(reinterpret_cast<const UINT8 *>(End), reinterpret_cast<const UINT8 *>(Phit + 1));
  EXPECT_EQ(End->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
  // The end HOB is a bare 8-byte generic header, so free memory starts 8 bytes after its address.
  EXPECT_EQ(Phit->EfiFreeMemoryBottom, Phit->EfiEndOfHobList + 8);
  EXPECT_EQ(Phit->EfiMemoryTop - Phit->EfiMemoryBottom, 0x1000u);
  EXPECT_EQ((*S)->GetHobList(S, nullptr), EFI_INVALID_PARAMETER);
}

TEST(HobList, CreateHobRoundsLengthsToEightAndKeepsTheEndLast) {
  struct Case {
    UINT16 Type;
    UINT16 Asked;
    EFI_STATUS Status;
    UINT16 Stored;
  };
  constexpr UINT16 GUID = EFI_HOB_TYPE_GUID_EXTENSION;
  // Lengths round up to a multiple of 8: 9 becomes 16 and 29 becomes 32. 0xFFF8 is the largest
  // length HobLength can hold after rounding, since 0xFFF9 would round to 0x10000 and overflow its
  // 16 bits. Lengths 7 and 0 cannot cover the 8-byte header, and the end type is refused whatever
  // the length.
  const Case Cases[] = {{GUID, 8, EFI_SUCCESS, 8},
                        {GUID, 9, EFI_SUCCESS, 16},
                        {GUID, 24, EFI_SUCCESS, 24},
                        {EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 29, EFI_SUCCESS, 32},
                        {GUID, 0xFFF8, EFI_SUCCESS, 0xFFF8},
                        {GUID, 0xFFF9, EFI_INVALID_PARAMETER, 0},
                        {GUID, 7, EFI_INVALID_PARAMETER, 0},
                        {GUID, 0, EFI_INVALID_PARAMETER, 0},
                        {EFI_HOB_TYPE_END_OF_HOB_LIST, 16, EFI_INVALID_PARAMETER, 0}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Asked);
    // A new list for each case keeps the call record to one entry; 0x20000 bytes leave room for
    // the 0xFFF8 HOB.
    bench::Workbench Bench({.HobAreaSize = 0x20000});
    const EFI_PEI_SERVICES **S = Bench.PeiServices();
    VOID *Hob = nullptr;
    ASSERT_EQ((*S)->CreateHob(S, C.Type, C.Asked, &Hob), C.Status);
    // The record holds the length as asked, before rounding, and refused calls are recorded too.
    EXPECT_EQ(Bench.CreateHobCalls(),
              (std::vector<bench::CreateHobCall>{{C.Type, C.Asked, C.Status, Hob}}));
    if (C.Status != EFI_SUCCESS) {
      EXPECT_EQ(Hob, nullptr);
      // Hobs() leaves out the PHIT and end HOBs, so a refused call must leave it empty.
      EXPECT_TRUE(Bench.Hobs().empty());
      continue;
    }
    auto *Header = static_cast<const EFI_HOB_GENERIC_HEADER *>(Hob);
    EXPECT_EQ(reinterpret_cast<UINTN>(Hob) % 8, 0u);
    EXPECT_EQ(Header->HobType, C.Type);
    EXPECT_EQ(Header->HobLength, C.Stored);
    EXPECT_EQ(Header->Reserved, 0u);
    // The end HOB has moved by the rounded length, not the asked one: for 9 it sits 16 bytes after
    // the new HOB.
    EXPECT_EQ(reinterpret_cast<const UINT8 *>(EndOfList(Bench)),
              static_cast<const UINT8 *>(Hob) + C.Stored);
    EXPECT_EQ(EndOfList(Bench)->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
  }
}

TEST(HobList, AFullAreaAnswersOutOfResourcesAndTheListStaysWhole) {
  // 56 bytes of PHIT HOB, then room for 40 bytes of HOBs and the 8-byte end HOB.
  bench::Workbench Bench({.HobAreaSize = 56 + 40 + 8});
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  VOID *Hob = nullptr;
  ASSERT_EQ((*S)->CreateHob(S, EFI_HOB_TYPE_GUID_EXTENSION, 32, &Hob), EFI_SUCCESS);
  // After the 32-byte HOB 8 bytes are left, and 9 rounds to 16. The next call succeeds only if
  // this failure used up none of them.
  EXPECT_EQ((*S)->CreateHob(S, EFI_HOB_TYPE_GUID_EXTENSION, 9, &Hob), EFI_OUT_OF_RESOURCES);
  ASSERT_EQ((*S)->CreateHob(S, EFI_HOB_TYPE_GUID_EXTENSION, 8, &Hob), EFI_SUCCESS);
  EXPECT_EQ(Bench.HobSpaceLeft(), 0u);
  // Even the smallest HOB is refused now, and the end HOB must still be intact.
  EXPECT_EQ((*S)->CreateHob(S, EFI_HOB_TYPE_GUID_EXTENSION, 8, &Hob), EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(Bench.Hobs().size(), 2u);
  EXPECT_EQ(Bench.Hobs()[1]->HobLength, 8u);
  EXPECT_EQ(EndOfList(Bench)->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
}

TEST(HobList, WorkbenchHobsAreAppendedLikeAnyOtherAndLeaveNoRecord) {
  bench::Workbench Bench;
  constexpr EFI_GUID NAME = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EFI_HOB_GUID_TYPE *Hob = Bench.AddGuidHob(NAME, {0xAA, 0xBB, 0xCC});
  // The 24-byte GUID HOB header plus 3 data bytes make 27, rounded up to 32, which leaves 5 bytes
  // after the data.
  EXPECT_EQ(Hob->Header.HobLength, 32u);
  EXPECT_EQ(Hob->Name, NAME);
  const auto *Data = reinterpret_cast<const UINT8 *>(Hob + 1);
  EXPECT_EQ(Data[0], 0xAA);
  EXPECT_EQ(Data[2], 0xCC);
  EXPECT_EQ(Data[3], bench::HOB_AREA_POISON);  // rounding bytes are not cleared
  EXPECT_EQ(Bench.Hobs(), (std::vector<const EFI_HOB_GENERIC_HEADER *>{&Hob->Header}));
  // AddGuidHob changes the list without counting as a service call, so test setup does not show up
  // among the recorded calls.
  EXPECT_TRUE(Bench.Calls().empty());
}

}  // namespace
