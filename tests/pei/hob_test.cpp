// GUID-extension HOB lookup and creation.
#include "pei/hob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/answered_services.h"
#include "tools/workbench/workbench.h"

namespace {

constexpr EFI_GUID WANTED = {0x00781CA1, 0x5DE3, 0x405F, {0xAB, 0xB8, 0x37, 0x9C, 0x3C, 0x07, 0x69, 0x84}};
constexpr EFI_GUID OTHER = {0x35349311, 0x74F6, 0x40CC, {0x90, 0x69, 0x3A, 0x1F, 0x4A, 0x30, 0x46, 0xFE}};
// Same as WANTED but for the last byte.
constexpr EFI_GUID NEAR_WANTED = {0x00781CA1, 0x5DE3, 0x405F, {0xAB, 0xB8, 0x37, 0x9C, 0x3C, 0x07, 0x69, 0x85}};

// A hand-made HOB list in a buffer of its exact size: HOBs back to back, then the
// end-of-list HOB, then (still inside the buffer) a bait: a GUID HOB named WANTED that
// only a walk past the end of the list can see.
class HandMadeList {
 public:
  void Guid(const EFI_GUID &Name, UINT16 Length = 32) { Hob(EFI_HOB_TYPE_GUID_EXTENSION, Length, &Name); }
  void Hob(UINT16 Type, UINT16 Length, const EFI_GUID *Name = nullptr) {
    const size_t At = Bytes.size();
    Bytes.resize(At + Length, 0x5A);
    EFI_HOB_GENERIC_HEADER Header = {Type, Length, 0};
    std::memcpy(&Bytes[At], &Header, sizeof(Header));
    if (Name != nullptr) std::memcpy(&Bytes[At + 8], Name, sizeof(EFI_GUID));
    Starts.push_back(At);
  }
  // Ends the list, adds the bait and moves the bytes to their exactly-sized block.
  void Close() {
    Hob(EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
    Guid(WANTED, 24);
    Memory.reset(new UINT8[Bytes.size()]);
    std::memcpy(Memory.get(), Bytes.data(), Bytes.size());
  }
  // The HOB added Index-th; EndIndex() is the end-of-list HOB.
  VOID *At(size_t Index) const { return Memory.get() + Starts.at(Index); }
  size_t EndIndex() const { return Starts.size() - 2; }

 private:
  std::vector<UINT8> Bytes;
  std::vector<size_t> Starts;
  std::unique_ptr<UINT8[]> Memory;
};

TEST(FindNextHobOfType, NeverReturnsOrStepsOverTheEndOfList) {
  HandMadeList List;
  List.Hob(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 48);
  List.Guid(OTHER);
  List.Close();
  EXPECT_EQ(FindNextHobOfType(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, List.At(0)), List.At(0));
  EXPECT_EQ(FindNextHobOfType(EFI_HOB_TYPE_GUID_EXTENSION, List.At(0)), List.At(1));
  EXPECT_EQ(FindNextHobOfType(EFI_HOB_TYPE_MEMORY_ALLOCATION, List.At(0)), nullptr);
  EXPECT_EQ(FindNextHobOfType(EFI_HOB_TYPE_END_OF_HOB_LIST, List.At(0)), nullptr);
  // Starting at the end-of-list HOB: nothing, not the bait behind it.
  EXPECT_EQ(FindNextHobOfType(EFI_HOB_TYPE_GUID_EXTENSION, List.At(List.EndIndex())), nullptr);
  EXPECT_EQ(FindNextGuidHob(&WANTED, List.At(List.EndIndex())), nullptr);
}

TEST(FindNextGuidHob, StartsAtHobStartAndComparesTheWholeName) {
  HandMadeList List;
  List.Guid(NEAR_WANTED);
  List.Hob(EFI_HOB_TYPE_MEMORY_ALLOCATION, 48);
  List.Guid(WANTED, 40);
  List.Guid(WANTED);
  List.Close();
  EXPECT_EQ(FindNextGuidHob(&WANTED, List.At(0)), List.At(2));
  EXPECT_EQ(FindNextGuidHob(&WANTED, List.At(2)), List.At(2));  // HobStart is a candidate
  // Going on from the first match: its address plus its HobLength.
  EXPECT_EQ(FindNextGuidHob(&WANTED, static_cast<UINT8 *>(List.At(2)) + 40), List.At(3));
  EXPECT_EQ(FindNextGuidHob(&OTHER, List.At(0)), nullptr);  // walked to the end, bait unseen
  EXPECT_EQ(FindNextGuidHob(&NEAR_WANTED, List.At(1)), nullptr);
}

TEST(FindFirstGuidHob, SearchesTheFoundationsListFromItsHead) {
  bench::Workbench Bench;
  EXPECT_EQ(FindFirstGuidHob(&WANTED), nullptr);  // only the PHIT HOB
  Bench.AddGuidHob(OTHER, {1});
  EFI_HOB_GUID_TYPE *First = Bench.AddGuidHob(WANTED, {1, 2});
  EFI_HOB_GUID_TYPE *Second = Bench.AddGuidHob(WANTED, {3});
  EXPECT_EQ(FindFirstGuidHob(&WANTED), First);
  EXPECT_EQ(FindNextGuidHob(&WANTED, reinterpret_cast<UINT8 *>(First) + First->Header.HobLength),
            Second);
  EXPECT_EQ(Bench.CallsOf(FoundationGetHobList).size(), 2u);  // asked afresh each time
}

TEST(FindFirstGuidHob, FindsNothingWhenGetHobListFails) {
  bench::Workbench Bench;
  Bench.AddGuidHob(WANTED, {1});
  Bench.FailGetHobList(EFI_NOT_FOUND);
  EXPECT_EQ(FindFirstGuidHob(&WANTED), nullptr);
}

// A Foundation that answers success without a list gives nothing to search, and nothing
// is read at address 0.
unsigned HobListAnswers = 0;
EFI_STATUS EFIAPI NoHobList(const EFI_PEI_SERVICES **, VOID **HobList) {
  HobListAnswers++;
  *HobList = nullptr;
  return EFI_SUCCESS;
}

TEST(FindFirstGuidHob, FindsNothingWhenGetHobListGivesNoList) {
  bench::Workbench Bench;
  Bench.AddGuidHob(WANTED, {1});
  bench::AnsweredServices Answered(Bench);
  Answered.Services().GetHobList = NoHobList;
  EXPECT_EQ(FindFirstGuidHob(&WANTED), nullptr);
  EXPECT_EQ(HobListAnswers, 1u);
}

TEST(CreateGuidHob, MakesAHobTheLookupsFind) {
  bench::Workbench Bench;
  auto *Data = static_cast<UINT8 *>(CreateGuidHob(&WANTED, 5));
  ASSERT_NE(Data, nullptr);
  auto *Hob = static_cast<EFI_HOB_GUID_TYPE *>(FindFirstGuidHob(&WANTED));
  ASSERT_EQ(reinterpret_cast<UINT8 *>(Hob), Data - 24);
  EXPECT_EQ(Hob->Header.HobType, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ(Hob->Header.HobLength, 32u);  // 29 rounded up by the Foundation
  EXPECT_EQ(Bench.CreateHobCalls(), (std::vector<bench::CreateHobCall>{
                                        {EFI_HOB_TYPE_GUID_EXTENSION, 29, EFI_SUCCESS, Hob}}));

  // An empty data area: the address handed back is the HOB's end.
  auto *Empty = static_cast<UINT8 *>(CreateGuidHob(&OTHER, 0));
  ASSERT_NE(Empty, nullptr);
  auto *EmptyHob = static_cast<EFI_HOB_GUID_TYPE *>(FindFirstGuidHob(&OTHER));
  ASSERT_EQ(reinterpret_cast<UINT8 *>(EmptyHob), Empty - 24);
  EXPECT_EQ(EmptyHob->Header.HobLength, 24u);
  EXPECT_EQ(FindNextGuidHob(&WANTED, Empty), nullptr);  // the list goes on right there
}

TEST(CreateGuidHob, DataBeyondWhatAHobCanDescribeCreatesNothing) {
  struct Case {
    UINT32 DataLength;
    bool Created;
  };
  const Case Cases[] = {{0xFFE0, true}, {0xFFE1, false}, {0xFFE8, false},
                        {0xFFFFFFE8, false}, {0xFFFFFFFF, false}};  // the last two wrap +24
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.DataLength);
    bench::Workbench Bench({.HobAreaSize = 0x20000});
    const VOID *Data = CreateGuidHob(&WANTED, C.DataLength);
    EXPECT_EQ(Data != nullptr, C.Created);
    EXPECT_EQ(Bench.CreateHobCalls().size(), C.Created ? 1u : 0u);
    EXPECT_EQ(Bench.Hobs().size(), C.Created ? 1u : 0u);
    if (C.Created) {
      EXPECT_EQ(Bench.Hobs()[0]->HobLength, 0xFFF8u);
    }
  }
}

TEST(CreateGuidHob, AFailingCreateHobGivesNullAndWritesNothing) {
  bench::Workbench Bench;
  Bench.FailCreateHob(EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(CreateGuidHob(&WANTED, 16), nullptr);
  EXPECT_TRUE(Bench.Hobs().empty());

  bench::Workbench Full({.HobAreaSize = 56 + 8 + 40});  // room for 40 bytes of HOBs
  EXPECT_EQ(CreateGuidHob(&WANTED, 17), nullptr);         // 41 bytes
  EXPECT_TRUE(Full.Hobs().empty());
  EXPECT_NE(CreateGuidHob(&WANTED, 16), nullptr);
}

}  // namespace
