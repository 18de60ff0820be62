// The ROM area list from both of its sources. From a ROM layout file in the boot
// firmware volume with any header and records (and the Foundation's services failing
// or not): the list HOB and the walk are compared with what the table gives, or no
// list at all when the table is refused. From list HOBs that another module made, with
// any contents: every record handed out must lie whole inside a slot of a list HOB, the
// walk must be the one a model of the links gives (ending after a slot whose back-link
// is wrong), and an honestly made list must be walked slot by slot.
//
// Input: U8 mode (bit 0: foreign HOBs). Layout file: U8 signature selector, U32 raw
// signature, U32 LayoutInfo, U8 EntrySize, U16 EntryCount, U8 faults, Blob records.
// Foreign: U8 filler HOBs, then up to two list HOBs: U8 shape, U16 data length, Blob data.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fv_integrity/rom_area_list.h"
#include "pei/hob.h"
#include "tests/fuzz/rom_area_list/rom_area_input.h"
#include "tests/fuzz/support/fuzz_bytes.h"
#include "tests/fuzz/support/oracle.h"
#include "tools/workbench/workbench.h"
#include "tools/flash_image/flash_image.h"

namespace {

constexpr const char *HARNESS = "rom_area_list";
constexpr uint32_t SLOT = 48;
constexpr uint32_t FIRST_SLOT = 40;
constexpr size_t MAX_WALK = 4096;

const EFI_GUID OTHER_NAME = {0x35349311, 0x74F6, 0x40CC, {0x90, 0x69, 0x3A, 0x1F, 0x4A, 0x30, 0x46, 0xFE}};

std::vector<const RomArea *> Walk() {
  std::vector<const RomArea *> Out;
  for (const RomArea *A = GetRomAreaList(); A != nullptr; A = GetNextRomArea(A)) {
    FUZZ_CHECK(HARNESS, Out.size() < MAX_WALK, "the walk does not end");
    FUZZ_CHECK(HARNESS, Out.empty() || A > Out.back(), "the walk went backwards");
    Out.push_back(A);
  }
  return Out;
}

void FromLayoutFile(fuzz::Reader &In) {
  const rom_area_input::Table T = rom_area_input::ReadTable(In);
  bench::Workbench Bench;
  flash_image::Volume Bfv;
  Bfv.Files.push_back(flash_image::SectionFile(
      ROM_LAYOUT_FILE_GUID, EFI_FV_FILETYPE_FREEFORM,
      {flash_image::FreeformSubtypeGuidSection(ROM_LAYOUT_FILE_GUID, T.Bytes)}));
  // The table is read in place whatever the file's size says: the volume holds all of
  // it, records past the file reading the erased flash that follows.
  const uint64_t Declared = 16 + uint64_t(T.EntryCount) * std::min<uint32_t>(T.EntrySize, 40);
  Bfv.Length = static_cast<uint32_t>((std::max<uint64_t>(T.Bytes.size(), Declared) + 0x200 + 0xFFF) & ~0xFFFu);
  flash_image::Image Image(Bfv.Length);
  Image.AddVolume(0, Bfv);
  Bench.GiveFlashImage(Image);
  if (T.Faults & 1) Bench.FailService(FoundationFfsFindNextVolume, EFI_NOT_FOUND);
  if (T.Faults & 2) Bench.FailService(FoundationFfsFindFileByName, EFI_NOT_FOUND);
  if (T.Faults & 4) Bench.FailCreateHob(EFI_OUT_OF_RESOURCES);

  const size_t FileSize = 24 + 20 + T.Bytes.size();
  const bool Sound = T.Signature == ROM_LAYOUT_SIGNATURE && T.EntrySize <= 40 &&
                     (T.EntrySize != 0 || T.EntryCount == 0) && T.EntryCount <= 1364;
  // The largest lists need more room than the Foundation's HOB area may have left.
  const uint32_t HobLength = (FIRST_SLOT + SLOT * T.EntryCount + 7) & ~7u;
  const bool Room = HobLength <= Bench.HobSpaceLeft();
  const bool Built = Sound && Room && (T.Faults & 7) == 0;
  const std::string Case = "EntrySize " + std::to_string(T.EntrySize) + " EntryCount " +
                           std::to_string(T.EntryCount) + " file " + std::to_string(FileSize) +
                           " faults " + std::to_string(T.Faults) + (Room ? "" : ", no room");

  const std::vector<const RomArea *> Areas = Walk();
  const auto *Hob = static_cast<const UINT8 *>(FindFirstGuidHob(&ROM_AREA_LIST_HOB_GUID));
  FUZZ_CHECK(HARNESS, (Hob != nullptr) == Built, Case + ": list built " + std::to_string(Hob != nullptr));
  if (!Built) {
    FUZZ_CHECK(HARNESS, Areas.empty(), Case + ": records without a list");
    return;
  }
  const auto *Header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob);
  FUZZ_CHECK(HARNESS, Header->HobLength == FIRST_SLOT + SLOT * T.EntryCount, Case + ": HobLength");
  const auto *List = reinterpret_cast<const ROM_AREA_LIST_HEADER *>(Hob + 24);
  FUZZ_CHECK(HARNESS, List->LayoutInfo == T.LayoutInfo && List->EntrySize == T.EntrySize &&
                          List->SlotSize == SLOT && List->Reserved == 0,
             Case + ": list header");
  FUZZ_CHECK(HARNESS, Areas.size() == T.EntryCount, Case + ": walked " + std::to_string(Areas.size()));
  const UINT8 *Records = Bench.FlashImage() + *Image.FileOffset(0, ROM_LAYOUT_FILE_GUID) + 44 + 16;
  for (uint32_t I = 0; I < T.EntryCount; I++) {
    const UINT8 *Slot = Hob + FIRST_SLOT + SLOT * I;
    FUZZ_CHECK(HARNESS, reinterpret_cast<const UINT8 *>(Areas[I]) == Slot + 8, Case + ": record address");
    UINT32 Link[2];
    std::memcpy(Link, Slot, sizeof(Link));
    FUZZ_CHECK(HARNESS, Link[0] == FIRST_SLOT + SLOT * I && Link[1] == 0, Case + ": slot header");
    fuzz::Bytes Want(Records + I * T.EntrySize, Records + (I + 1) * T.EntrySize);
    Want.resize(40, 0);
    FUZZ_CHECK(HARNESS, std::memcmp(Slot + 8, Want.data(), 40) == 0, Case + ": record " + std::to_string(I));
  }
  // Found again, never built twice.
  const uint32_t Creates = Bench.CallCount(FoundationCreateHob);
  FUZZ_CHECK(HARNESS, Walk() == Areas && Bench.CallCount(FoundationCreateHob) == Creates,
             Case + ": a second walk differs or built again");
}

struct ListHob {
  const UINT8 *Start;
  uint32_t Length;
};

uint32_t Read32(const UINT8 *At) {
  uint32_t V;
  std::memcpy(&V, At, sizeof(V));
  return V;
}

// The walk a list HOB gives, modelled: slot 0 when the HOB holds a whole slot; then from
// each slot whose back-link (its HobOffset) names its own offset, the slot SlotSize
// further on, while the stride is at least a slot and a multiple of 4 and that slot
// lies whole inside the HOB. A wrong back-link ends the walk after its slot.
std::vector<const RomArea *> ModelWalk(const ListHob &L) {
  std::vector<const RomArea *> Out;
  if (L.Length < FIRST_SLOT + SLOT) return Out;
  const uint32_t Stride = Read32(L.Start + 24 + 8);
  for (uint32_t Offset = FIRST_SLOT;; Offset += Stride) {
    Out.push_back(reinterpret_cast<const RomArea *>(L.Start + Offset + 8));
    if (Read32(L.Start + Offset) != Offset) break;
    if (Stride < SLOT || Stride % 4 != 0 || uint64_t(Offset) + Stride + SLOT > L.Length) break;
  }
  return Out;
}

void FromForeignHobs(fuzz::Reader &In) {
  bench::Workbench Bench;
  // The flash has no layout file: a list can only come from the HOBs below.
  const unsigned Fillers = In.U8() % 4;
  for (unsigned I = 0; I < Fillers; I++) Bench.AddGuidHob(OTHER_NAME, In.Blob(0x80));
  std::vector<ListHob> Lists;
  std::vector<bool> Honest;
  for (unsigned I = 0; I < 2 && !In.Empty(); I++) {
    const uint8_t Shape = In.U8();
    const uint32_t DataLength = In.U16() % 0x400;
    fuzz::Bytes Content = In.Blob(DataLength);
    Content.resize(DataLength, 0);
    // An honest list: slot stride 48 and every slot's link back to its HOB.
    if ((Shape & 3) == 0 && DataLength >= 16) {
      const UINT32 Stride = SLOT;
      std::memcpy(&Content[8], &Stride, 4);
      for (uint32_t Offset = FIRST_SLOT; Offset + SLOT <= DataLength + 24; Offset += SLOT) {
        std::memcpy(&Content[Offset - 24], &Offset, 4);
      }
    }
    const auto *Hob = reinterpret_cast<const UINT8 *>(Bench.AddGuidHob(ROM_AREA_LIST_HOB_GUID, Content));
    Lists.push_back({Hob, reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob)->HobLength});
    Honest.push_back((Shape & 3) == 0 && DataLength >= 16);
    if ((Shape & 4) != 0) Bench.AddGuidHob(OTHER_NAME, {});
  }
  const std::vector<const RomArea *> Areas = Walk();
  FUZZ_CHECK(HARNESS, Bench.CallCount(FoundationCreateHob) == 0, "a list HOB exists: none is built");
  for (const RomArea *A : Areas) {
    const auto *Slot = reinterpret_cast<const UINT8 *>(A) - 8;
    bool Inside = false;
    for (const ListHob &L : Lists) {
      Inside = Inside || (Slot >= L.Start + FIRST_SLOT && Slot + SLOT <= L.Start + L.Length);
    }
    FUZZ_CHECK(HARNESS, Inside, "a record outside every list HOB's slots");
  }
  FUZZ_CHECK(HARNESS, GetNextRomArea(nullptr) == nullptr, "GetNextRomArea(NULL)");
  if (Lists.empty()) {
    FUZZ_CHECK(HARNESS, Areas.empty(), "records without a list");
    return;
  }
  // The list the walk takes is the first HOB of the name.
  const std::vector<const RomArea *> Model = ModelWalk(Lists[0]);
  FUZZ_CHECK(HARNESS, Areas == Model,
             "walked " + std::to_string(Areas.size()) + " records, the model " + std::to_string(Model.size()));
  if (Honest[0]) {
    const uint32_t Slots = (Lists[0].Length - FIRST_SLOT) / SLOT;
    FUZZ_CHECK(HARNESS, Areas.size() == Slots,
               "an honest list of " + std::to_string(Slots) + " slots walked " + std::to_string(Areas.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::Reader In(Data, Size);
  if ((In.U8() & 1) == 0) {
    FromLayoutFile(In);
  } else {
    FromForeignHobs(In);
  }
  return 0;
}
