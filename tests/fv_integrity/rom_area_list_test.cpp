#include "fv_integrity/rom_area_list.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "tests/support/answered_services.h"
#include "tools/workbench/workbench.h"
#include "tools/flash_image/rom_layout.h"
#include "tests/support/case_name.h"

namespace {

using flash_image::MakeRomArea;
using flash_image::RomLayout;
using flash_image::RomLayoutFile;

constexpr EFI_GUID OTHER_GUID = {
    0x5E1F0D2C, 0x3B4A, 0x4C5D, {0x8E, 0x9F, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}};

// Image whose boot firmware volume holds Files and ends with the last one's last byte,
// so that the sanitizers catch any read past that file.
flash_image::Image ImageEndingWith(const std::vector<flash_image::FfsFile> &Files) {
  flash_image::Volume Bfv{.Length = 0x40000};
  Bfv.Files = Files;
  std::vector<uint32_t> Offsets;
  flash_image::BuildVolume(Bfv, &Offsets);
  Bfv.Length = Offsets.back() +
               static_cast<uint32_t>(flash_image::FileBytes(Files.back(), true).size());
  flash_image::Image Image(Bfv.Length);
  Image.AddVolume(0, Bfv);
  return Image;
}

// A table of Records 40-byte records written at a stride of EntrySize.
RomLayout Table(UINT32 EntrySize, size_t Records, std::optional<UINT32> EntryCount = {},
                UINT32 Signature = ROM_LAYOUT_SIGNATURE) {
  RomLayout Layout;
  Layout.Signature = Signature;
  Layout.EntrySize = EntrySize;
  for (size_t I = 0; I < Records; I++) {
    Layout.Areas.push_back(MakeRomArea(0xFF000000 + static_cast<UINT32>(I) * 0x1000, 0x08));
  }
  Layout.EntryCount = EntryCount;
  return Layout;
}

std::vector<const RomArea *> Walk() {
  std::vector<const RomArea *> Out;
  for (const RomArea *A = GetRomAreaList(); A != nullptr; A = GetNextRomArea(A)) {
    Out.push_back(A);
    if (Out.size() > 2000) break;  // a walk that never ends
  }
  return Out;
}

class RomAreaListTest : public testing::Test {
 protected:
  void GiveLayout(const RomLayout &Layout, bool Large = false) {
    Bench.GiveFlashImage(ImageEndingWith({RomLayoutFile(Layout, Large)}));
  }
  std::vector<const EFI_HOB_GUID_TYPE *> ListHobs() const {
    std::vector<const EFI_HOB_GUID_TYPE *> Out;
    for (const EFI_HOB_GENERIC_HEADER *H : Bench.Hobs()) {
      const auto *G = reinterpret_cast<const EFI_HOB_GUID_TYPE *>(H);
      if (H->HobType == EFI_HOB_TYPE_GUID_EXTENSION && G->Name == ROM_AREA_LIST_HOB_GUID) {
        Out.push_back(G);
      }
    }
    return Out;
  }

  bench::Workbench Bench{bench::WorkbenchOptions{.HobAreaSize = 0x20000}};
};

TEST_F(RomAreaListTest, ThreeRecordsBecomeSlotsLinkedBackToTheirHob) {
  RomLayout Layout;
  Layout.LayoutInfo = 0x00020001;
  Layout.Areas = {MakeRomArea(0xFF000000, 0x08, 0x11), MakeRomArea(0xFF400000, 0x00, 0x22),
                  MakeRomArea(0xFE800000, 0x0F, 0x33)};
  GiveLayout(Layout);

  const std::vector<const RomArea *> Areas = Walk();
  ASSERT_EQ(Areas.size(), 3u);
  const auto *Hob = reinterpret_cast<const uint8_t *>(ListHobs().at(0));
  EXPECT_EQ(reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob)->HobLength, 184);
  const auto *List = reinterpret_cast<const ROM_AREA_LIST_HEADER *>(Hob + 24);
  EXPECT_EQ(List->LayoutInfo, 0x00020001u);
  EXPECT_EQ(List->EntrySize, 40u);
  EXPECT_EQ(List->SlotSize, 48u);
  EXPECT_EQ(List->Reserved, 0u);
  for (size_t I = 0; I < 3; I++) {
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(Areas[I]), Hob + 48 + 48 * I);
    const auto *Slot = reinterpret_cast<const ROM_AREA_SLOT *>(Hob + 40 + 48 * I);
    EXPECT_EQ(Slot->HobOffset, 40 + 48 * I);
    EXPECT_EQ(Slot->Reserved, 0u);
    EXPECT_EQ(std::memcmp(Areas[I], &Layout.Areas[I], sizeof(RomArea)), 0) << "record " << I;
  }
  EXPECT_EQ(Bench.CreateHobCalls().size(), 1u);
}

TEST_F(RomAreaListTest, ShortRecordsAreReadAtTheirStrideAndZeroFilled) {
  RomLayout Layout;
  Layout.EntrySize = 20;
  Layout.Areas = {MakeRomArea(0xFF100000, 0x08, 0x5A), MakeRomArea(0xFF200000, 0x08, 0xA5)};
  GiveLayout(Layout);

  const std::vector<const RomArea *> Areas = Walk();
  ASSERT_EQ(Areas.size(), 2u);
  for (size_t I = 0; I < 2; I++) {
    const auto *Bytes = reinterpret_cast<const uint8_t *>(Areas[I]);
    EXPECT_EQ(std::memcmp(Bytes, &Layout.Areas[I], 20), 0) << "record " << I;
    for (size_t B = 20; B < 40; B++) EXPECT_EQ(Bytes[B], 0) << "record " << I << " byte " << B;
  }
  EXPECT_EQ(Areas[1]->Address, 0xFF200000u);
  EXPECT_EQ(Areas[1]->Attributes, 0);  // beyond the 20 bytes of the record
}

// With no records, an EntrySize of 0 is as good as any.
TEST_F(RomAreaListTest, EmptyTableMakesAnEmptyListHob) {
  for (const UINT32 EntrySize : {40u, 0u}) {
    SCOPED_TRACE(EntrySize);
    bench::Workbench Fresh;
    Fresh.GiveFlashImage(ImageEndingWith({RomLayoutFile(Table(EntrySize, 0))}));
    EXPECT_EQ(GetRomAreaList(), nullptr);
    const std::vector<const EFI_HOB_GENERIC_HEADER *> Created = Fresh.Hobs();
    ASSERT_EQ(Fresh.CreateHobCalls().size(), 1u);
    EXPECT_EQ(Created.back()->HobLength, 40);
    EXPECT_EQ(GetRomAreaList(), nullptr);
    EXPECT_EQ(Fresh.CreateHobCalls().size(), 1u);  // found, not built again
  }
}

// The largest table the slots and the 16-bit HobLength hold.
TEST_F(RomAreaListTest, LargestTableFillsTheLargestHob) {
  GiveLayout(Table(40, ROM_AREA_MAX_ENTRY_COUNT));
  const std::vector<const RomArea *> Areas = Walk();
  ASSERT_EQ(Areas.size(), ROM_AREA_MAX_ENTRY_COUNT);
  EXPECT_EQ(ListHobs().at(0)->Header.HobLength, 40 + 48 * 1364);
  EXPECT_EQ(Areas.back()->Address, 0xFF000000u + 1363 * 0x1000);
}

TEST_F(RomAreaListTest, LargeFileHeaderGivesTheFileSize) {
  RomLayout Layout;
  Layout.Areas = {MakeRomArea(0xFF300000, 0x08), MakeRomArea(0xFF400000, 0x08)};
  GiveLayout(Layout, /*Large=*/true);
  const std::vector<const RomArea *> Areas = Walk();
  ASSERT_EQ(Areas.size(), 2u);
  EXPECT_EQ(Areas[1]->Address, 0xFF400000u);
}

TEST_F(RomAreaListTest, WithoutTheFileEveryCallSearchesAgain) {
  Bench.GiveFlashImage(ImageEndingWith({flash_image::RawFile(OTHER_GUID, {1, 2, 3, 4})}));
  EXPECT_EQ(GetRomAreaList(), nullptr);
  EXPECT_EQ(GetRomAreaList(), nullptr);
  EXPECT_EQ(Bench.CallCount(FoundationFfsFindFileByName), 2u);
  EXPECT_TRUE(Bench.CreateHobCalls().empty());
}

// A Foundation that answers success with no file handle, or with one so close to 4 GB
// that the file's header and the table's would run past it: no list, nothing read
// there (an unmapped address: a read would crash the test), nothing created.
EFI_PEI_FILE_HANDLE AnsweredFile;
unsigned FileAnswers = 0;
EFI_STATUS EFIAPI AnswerFile(const EFI_GUID *, EFI_PEI_FV_HANDLE, EFI_PEI_FILE_HANDLE *File) {
  FileAnswers++;
  *File = AnsweredFile;
  return EFI_SUCCESS;
}

TEST_F(RomAreaListTest, FileHandleThatIsNullOrRunsPastFourGigabytesGivesNoList) {
  GiveLayout(Table(40, 1));
  bench::AnsweredServices Answered(Bench);
  Answered.Services().FfsFindFileByName = AnswerFile;
  for (const uintptr_t Handle : {uintptr_t{0}, uintptr_t{0xFFFFFFF0}, uintptr_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(Handle);
    AnsweredFile = reinterpret_cast<EFI_PEI_FILE_HANDLE>(Handle);
    EXPECT_EQ(GetRomAreaList(), nullptr);
  }
  EXPECT_EQ(FileAnswers, 3u);
  EXPECT_TRUE(Bench.CreateHobCalls().empty());
}

TEST_F(RomAreaListTest, WithoutAVolumeNothingIsSearched) {
  EXPECT_EQ(GetRomAreaList(), nullptr);
  EXPECT_EQ(Bench.CallCount(FoundationFfsFindNextVolume), 1u);
  EXPECT_EQ(Bench.CallCount(FoundationFfsFindFileByName), 0u);
}

TEST_F(RomAreaListTest, NoRoomForTheHobLeavesNoListAndTheNextCallTriesAgain) {
  RomLayout Layout;
  Layout.Areas = {MakeRomArea(0xFF300000, 0x08)};
  GiveLayout(Layout);
  Bench.FailCreateHob(EFI_OUT_OF_RESOURCES, 1);
  EXPECT_EQ(GetRomAreaList(), nullptr);
  EXPECT_TRUE(ListHobs().empty());
  const RomArea *First = GetRomAreaList();
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->Address, 0xFF300000u);
}

TEST_F(RomAreaListTest, ListHobOfAnotherModuleIsUsedWithoutReadingFlash) {
  std::vector<uint8_t> Data(16 + 48 * 2, 0);
  const ROM_AREA_LIST_HEADER Header = {7, 40, 48, 0};
  std::memcpy(Data.data(), &Header, sizeof(Header));
  for (UINT32 I = 0; I < 2; I++) {
    const ROM_AREA_SLOT Slot = {40 + 48 * I, 0, MakeRomArea(0xFFA00000 + I, 0x08)};
    std::memcpy(Data.data() + 16 + 48 * I, &Slot, sizeof(Slot));
  }
  const auto *Hob = reinterpret_cast<const uint8_t *>(Bench.AddGuidHob(ROM_AREA_LIST_HOB_GUID, Data));

  const std::vector<const RomArea *> Areas = Walk();
  ASSERT_EQ(Areas.size(), 2u);
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(Areas[0]), Hob + 48);
  EXPECT_EQ(Areas[1]->Address, 0xFFA00001u);
  EXPECT_EQ(Bench.CallCount(FoundationFfsFindNextVolume), 0u);
  EXPECT_EQ(Bench.CallCount(FoundationCreateHob), 0u);
}

TEST_F(RomAreaListTest, HandlesThatDoNotLeadBackToAListEndTheWalk) {
  EXPECT_EQ(GetNextRomArea(nullptr), nullptr);

  // A slot-shaped record inside a HOB of another name.
  std::vector<uint8_t> Data(16 + 48 * 2, 0);
  const ROM_AREA_SLOT Slot = {40, 0, MakeRomArea(0xFF000000, 0x08)};
  std::memcpy(Data.data() + 16, &Slot, sizeof(Slot));
  const auto *Hob = reinterpret_cast<const uint8_t *>(Bench.AddGuidHob(OTHER_GUID, Data));
  EXPECT_EQ(GetNextRomArea(reinterpret_cast<const RomArea *>(Hob + 48)), nullptr);

  // A list HOB too short for one slot: not even a handle inside it is one.
  std::vector<uint8_t> Short(16 + 24, 0);
  const ROM_AREA_LIST_HEADER Header = {0, 40, 48, 0};
  std::memcpy(Short.data(), &Header, sizeof(Header));
  std::memcpy(Short.data() + 16, &Slot, 24);
  const auto *List = reinterpret_cast<const uint8_t *>(Bench.AddGuidHob(ROM_AREA_LIST_HOB_GUID, Short));
  EXPECT_EQ(GetRomAreaList(), nullptr);
  EXPECT_EQ(GetNextRomArea(reinterpret_cast<const RomArea *>(List + 48)), nullptr);
}

// With a whole list, a handle before the HOB, in its header or past its last slot
// leads nowhere, whatever the bytes there hold.
TEST_F(RomAreaListTest, HandlesOutsideTheListHobsSlotsEndTheWalk) {
  std::vector<uint8_t> Data(16 + 48, 0);
  const ROM_AREA_LIST_HEADER Header = {0, 40, 48, 0};
  std::memcpy(Data.data(), &Header, sizeof(Header));
  const ROM_AREA_SLOT Slot = {40, 0, MakeRomArea(0xFF000000, 0x08)};
  std::memcpy(Data.data() + 16, &Slot, sizeof(Slot));
  Bench.AddGuidHob(OTHER_GUID, std::vector<uint8_t>(0x40, 0));  // memory before the list
  const auto *List = reinterpret_cast<const uint8_t *>(Bench.AddGuidHob(ROM_AREA_LIST_HOB_GUID, Data));
  ASSERT_EQ(reinterpret_cast<const uint8_t *>(GetRomAreaList()), List + 48);
  for (const intptr_t At : {-0x20, 8, 24 + 16, 88 + 8}) {
    SCOPED_TRACE(At);
    EXPECT_EQ(GetNextRomArea(reinterpret_cast<const RomArea *>(List + At)), nullptr);
  }
}

// Lists of another module that break the slot rules: a stride of 0 would hand out the
// same record for ever, one that is no multiple of 4 misaligned records, a HobLength
// that cuts a slot bytes past the HOB, and a back-link that does not lead to the HOB's
// own start a read anywhere in memory. The walk ends at the last slot that keeps them.
struct ForeignList {
  const char *Name;
  UINT32 SlotSize;
  size_t DataLength;  // two slots take 16 + 96 bytes
  size_t Records;     // handed out
  UINT32 BackLinks[2] = {40, 88};  // the slots' HobOffset fields
  // The first record's bytes hold what looks like a list HOB: GUID HOB header, list
  // header, a HobLength reaching far past the real HOB.
  bool FakeHobInFirstRecord = false;
};

void PrintTo(const ForeignList &L, std::ostream *Out) { *Out << L.Name; }

class RomAreaListForeign : public RomAreaListTest,
                           public testing::WithParamInterface<ForeignList> {};

TEST_P(RomAreaListForeign, WalkStopsAtTheLastWholeSlot) {
  const ForeignList &L = GetParam();
  std::vector<uint8_t> Data(16 + 48 * 2, 0);
  const ROM_AREA_LIST_HEADER Header = {0, 40, L.SlotSize, 0};
  std::memcpy(Data.data(), &Header, sizeof(Header));
  for (UINT32 I = 0; I < 2; I++) {
    const ROM_AREA_SLOT Slot = {L.BackLinks[I], 0, MakeRomArea(0xFF000000, 0x08)};
    std::memcpy(Data.data() + 16 + 48 * I, &Slot, sizeof(Slot));
  }
  if (L.FakeHobInFirstRecord) {
    EFI_HOB_GUID_TYPE Fake = {};
    Fake.Header.HobType = EFI_HOB_TYPE_GUID_EXTENSION;
    Fake.Header.HobLength = 0xFFF8;
    Fake.Name = ROM_AREA_LIST_HOB_GUID;
    const ROM_AREA_LIST_HEADER FakeList = {0, 40, 48, 0};
    std::memcpy(Data.data() + 24, &Fake, sizeof(Fake));  // the first slot's RomArea
    std::memcpy(Data.data() + 24 + sizeof(Fake), &FakeList, sizeof(FakeList));
  }
  Data.resize(L.DataLength);
  Bench.AddGuidHob(ROM_AREA_LIST_HOB_GUID, Data);
  EXPECT_EQ(Walk().size(), L.Records);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RomAreaListForeign,
    testing::Values(ForeignList{"TwoWholeSlots", 48, 16 + 96, 2},
                    ForeignList{"StrideZero", 0, 16 + 96, 1},
                    ForeignList{"StrideShorterThanASlot", 40, 16 + 96, 1},
                    ForeignList{"SecondSlotCut", 48, 16 + 48 + 24, 1},
                    ForeignList{"FirstSlotCut", 48, 16 + 24, 0},
                    ForeignList{"StrideNoMultipleOf4", 50, 16 + 50 + 48, 1},
                    // The second slot's back-link leads to the fake HOB in the first record.
                    ForeignList{"SecondBackLinkToAFakeHob", 48, 16 + 96, 2, {40, 40}, true}),
    CaseName{});

// Tables with the right signature whose records cannot be held as described: no HOB,
// nothing written. The image ends with the file, so a read past it fails under the
// sanitizers.
struct BadTable {
  const char *Name;
  RomLayout Layout;
};

void PrintTo(const BadTable &T, std::ostream *Out) { *Out << T.Name; }

class RomAreaListRefuses : public RomAreaListTest, public testing::WithParamInterface<BadTable> {};

TEST_P(RomAreaListRefuses, MalformedTable) {
  GiveLayout(GetParam().Layout);
  EXPECT_EQ(GetRomAreaList(), nullptr);
  EXPECT_TRUE(Bench.CreateHobCalls().empty());
  EXPECT_TRUE(ListHobs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RomAreaListRefuses,
    testing::Values(
        BadTable{"WrongSignature", Table(40, 1, {}, 0x4C4D4F53)},
        BadTable{"EntrySizeAbove40", Table(41, 2)},
        BadTable{"EntrySizeZeroWithRecords", Table(0, 0, 1)},
        BadTable{"EntryCountAbove1364", Table(8, 1365)},
        BadTable{"EntryCountWrapsTheHobLength", Table(40, 0, 0x05555556)},  // x 48 = 2^32 + 32
        BadTable{"EntryCountAllOnes", Table(1, 0, 0xFFFFFFFF)},
        // 2^28 records of 16 bytes: both the table length and the HOB length wrap small.
        BadTable{"EntryCountWrapsTableAndHobLengths", Table(16, 0, 0x10000000)}),
    CaseName{});

// The table is memory-mapped flash, read in place whatever the file's size says: records
// that run past the file are read from the flash that follows it (here the rest of the
// volume), so that a marked area among them is still validated.
TEST_F(RomAreaListTest, RecordsPastTheFileAreReadFromTheFlashAfterIt) {
  for (const bool Large : {false, true}) {
    SCOPED_TRACE(Large ? "large file header" : "file header");
    bench::Workbench Fresh{bench::WorkbenchOptions{.HobAreaSize = 0x20000}};
    flash_image::Volume Bfv{.Length = 0x40000};
    Bfv.Files = {RomLayoutFile(Table(40, 2, 3), Large)};
    flash_image::Image Image(Bfv.Length);
    Image.AddVolume(0, Bfv);
    const uint8_t *Flash = Fresh.GiveFlashImage(Image);
    const std::vector<const RomArea *> Areas = Walk();
    ASSERT_EQ(Areas.size(), 3u);
    // The table's records follow its "ROML" header; the third lies past the file.
    const std::string_view Signature = "ROML";
    const uint8_t *Header = std::search(Flash, Flash + Image.Data().size(), Signature.begin(), Signature.end());
    ASSERT_NE(Header, Flash + Image.Data().size());
    EXPECT_EQ(std::memcmp(Areas[2], Header + 16 + 2 * 40, 40), 0);
    EXPECT_EQ(Areas[1]->Address, 0xFF001000u);
  }
}

// Only a table that would run past 4 GB is refused for its size. The boot firmware
// volume sits in the highest page a 32-bit process can map; 1364 records of 40 bytes
// from there would pass 0xFFFFFFFF, one record does not.
TEST_F(RomAreaListTest, TableRunningPastFourGigabytesIsRefused) {
  constexpr uintptr_t TOP_PAGE = 0xFFFFD000;
  constexpr size_t PAGE = 0x1000;
  void *Page = mmap(reinterpret_cast<void *>(TOP_PAGE), PAGE, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (Page != reinterpret_cast<void *>(TOP_PAGE)) {
    if (Page != MAP_FAILED) munmap(Page, PAGE);
    GTEST_SKIP() << "the page below 0xFFFFE000 cannot be mapped here";
  }
  for (const UINT32 Count : {1u, 1364u}) {
    SCOPED_TRACE(Count);
    bench::Workbench Fresh;
    flash_image::Volume Bfv{.Length = PAGE};
    Bfv.Files = {RomLayoutFile(Table(40, 1, Count))};
    flash_image::Image Image(PAGE);
    Image.AddVolume(0, Bfv);
    std::memcpy(Page, Image.Data().data(), PAGE);
    const FOUNDATION_VOLUME Volume = {Page, PAGE};
    FoundationSetVolumes(&Fresh.Foundation(), &Volume, 1);
    const RomArea *First = GetRomAreaList();
    EXPECT_EQ(First != nullptr, Count == 1);
    EXPECT_EQ(Fresh.CreateHobCalls().size(), Count == 1 ? 1u : 0u);
  }
  munmap(Page, PAGE);
}

}  // namespace
