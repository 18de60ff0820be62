// The HOB list walk and GUID HOB creation against a model walk over the list the
// Foundation built: HOBs of any type, length and name (as the Foundation allows them),
// every lookup from every HOB, the end-of-list HOB included, then CreateGuidHob of any
// data length, with room or without, or with CreateHob failing.
//
// Input: U8 HOB count, then per HOB U8 type selector, U16 length, U8 name selector,
// 16 name bytes; then per creation U8 name selector, U8 size selector, U32 length,
// U8 fault.
#include <cstring>
#include <vector>

#include "pei/hob.h"
#include "tests/fuzz/support/fuzz_bytes.h"
#include "tests/fuzz/support/oracle.h"
#include "tools/workbench/workbench.h"

namespace {

constexpr const char *HARNESS = "hob_list";
constexpr uint32_t HOB_AREA = 0x3000;

const EFI_GUID NAMES[] = {
    {0x00781CA1, 0x5DE3, 0x405F, {0xAB, 0xB8, 0x37, 0x9C, 0x3C, 0x07, 0x69, 0x84}},
    {0x35349311, 0x74F6, 0x40CC, {0x90, 0x69, 0x3A, 0x1F, 0x4A, 0x30, 0x46, 0xFE}},
    // The first one but for its last 32-bit word.
    {0x00781CA1, 0x5DE3, 0x405F, {0xAB, 0xB8, 0x37, 0x9C, 0x3C, 0x07, 0x69, 0x85}},
};
constexpr UINT16 TYPES[] = {EFI_HOB_TYPE_GUID_EXTENSION, EFI_HOB_TYPE_GUID_EXTENSION,
                            EFI_HOB_TYPE_MEMORY_ALLOCATION, EFI_HOB_TYPE_RESOURCE_DESCRIPTOR,
                            EFI_HOB_TYPE_FV, EFI_HOB_TYPE_UNUSED};

EFI_GUID PickName(fuzz::Reader &In) {
  const uint8_t Selector = In.U8();
  fuzz::Bytes Raw = In.Take(16);
  Raw.resize(16, 0);
  if (Selector % 4 < 3) return NAMES[Selector % 4];
  EFI_GUID G;
  std::memcpy(&G, Raw.data(), sizeof(G));
  return G;
}

bool Same(const EFI_GUID &A, const EFI_GUID &B) { return std::memcmp(&A, &B, sizeof(A)) == 0; }

// The model: the HOBs after the PHIT HOB, in order, the end-of-list HOB last.
struct ListModel {
  std::vector<const EFI_HOB_GENERIC_HEADER *> Hobs;

  // Index of the first HOB at or after From of Type (the end-of-list HOB never counts).
  const VOID *NextOfType(size_t From, UINT16 Type) const {
    for (size_t I = From; I + 1 < Hobs.size(); I++) {
      if (Hobs[I]->HobType == Type) return Hobs[I];
    }
    return nullptr;
  }
  const VOID *NextNamed(size_t From, const EFI_GUID &Name) const {
    for (size_t I = From; I + 1 < Hobs.size(); I++) {
      if (Hobs[I]->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
          Same(reinterpret_cast<const EFI_HOB_GUID_TYPE *>(Hobs[I])->Name, Name)) {
        return Hobs[I];
      }
    }
    return nullptr;
  }
};

ListModel Snapshot(const bench::Workbench &Bench) {
  ListModel M;
  M.Hobs.push_back(reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Bench.HobList()));
  for (const EFI_HOB_GENERIC_HEADER *H : Bench.Hobs()) M.Hobs.push_back(H);
  const auto *Last = reinterpret_cast<const UINT8 *>(M.Hobs.back());
  M.Hobs.push_back(reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Last + M.Hobs.back()->HobLength));
  return M;
}

void CheckLookups(const ListModel &M) {
  const UINT16 Types[] = {EFI_HOB_TYPE_HANDOFF, EFI_HOB_TYPE_GUID_EXTENSION,
                          EFI_HOB_TYPE_MEMORY_ALLOCATION, EFI_HOB_TYPE_UNUSED, 0x1234,
                          EFI_HOB_TYPE_END_OF_HOB_LIST};
  for (size_t From = 0; From < M.Hobs.size(); From++) {
    const std::string At = "from HOB " + std::to_string(From) + " of " + std::to_string(M.Hobs.size());
    for (UINT16 Type : Types) {
      FUZZ_CHECK(HARNESS, FindNextHobOfType(Type, M.Hobs[From]) == M.NextOfType(From, Type),
                 "FindNextHobOfType(" + std::to_string(Type) + ") " + At);
    }
    for (const EFI_GUID &Name : NAMES) {
      FUZZ_CHECK(HARNESS, FindNextGuidHob(&Name, M.Hobs[From]) == M.NextNamed(From, Name),
                 "FindNextGuidHob " + At);
    }
  }
  for (const EFI_GUID &Name : NAMES) {
    FUZZ_CHECK(HARNESS, FindFirstGuidHob(&Name) == M.NextNamed(0, Name), "FindFirstGuidHob");
  }
}

// Without the HOB list there is nothing to search.
void CheckWithoutList(bench::Workbench &Bench) {
  Bench.FailGetHobList(EFI_NOT_FOUND);
  for (const EFI_GUID &Name : NAMES) {
    FUZZ_CHECK(HARNESS, FindFirstGuidHob(&Name) == nullptr, "FindFirstGuidHob without a HOB list");
  }
  Bench.ClearFaults();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::Reader In(Data, Size);
  bench::WorkbenchOptions Options;
  Options.HobAreaSize = HOB_AREA;
  bench::Workbench Bench(Options);
  const unsigned Count = In.U8() % 24;
  for (unsigned I = 0; I < Count; I++) {
    const uint8_t TypeSelector = In.U8();
    const UINT16 Type = TypeSelector < 240 ? TYPES[TypeSelector % 6] : static_cast<UINT16>(TypeSelector);
    UINT16 Length = static_cast<UINT16>(In.U16() % 0x200);
    const EFI_GUID Name = PickName(In);
    if (Type == EFI_HOB_TYPE_GUID_EXTENSION && Length < sizeof(EFI_HOB_GUID_TYPE)) {
      Length = sizeof(EFI_HOB_GUID_TYPE);
    }
    if (Length < sizeof(EFI_HOB_GENERIC_HEADER)) Length = sizeof(EFI_HOB_GENERIC_HEADER);
    VOID *Hob = FoundationAppendHob(&Bench.Foundation(), Type, Length);
    if (Hob == nullptr) break;
    if (Type == EFI_HOB_TYPE_GUID_EXTENSION) static_cast<EFI_HOB_GUID_TYPE *>(Hob)->Name = Name;
  }
  CheckLookups(Snapshot(Bench));
  if ((Count & 1) != 0) CheckWithoutList(Bench);

  for (unsigned Create = 0; Create < 3 && !In.Empty(); Create++) {
    const EFI_GUID Name = NAMES[In.U8() % 3];
    const uint8_t SizeSelector = In.U8();
    const uint32_t Raw = In.U32();
    const UINT32 DataLength = SizeSelector < 200 ? Raw % 0x400 : SizeSelector < 250 ? 0xFFD8 + Raw % 16 : Raw;
    const bool Fault = (In.U8() & 3) == 3;
    if (Fault) Bench.FailCreateHob(EFI_OUT_OF_RESOURCES, 1);
    const uint32_t Rounded = (DataLength + sizeof(EFI_HOB_GUID_TYPE) + 7) & ~7u;
    const bool Fits = DataLength <= GUID_HOB_MAX_DATA_LENGTH && Rounded <= Bench.HobSpaceLeft();
    const ListModel Before = Snapshot(Bench);
    const auto *End = reinterpret_cast<const UINT8 *>(Before.Hobs.back());
    VOID *Made = CreateGuidHob(&Name, DataLength);
    Bench.ClearFaults();
    const std::string Case = "CreateGuidHob(" + std::to_string(DataLength) + ")";
    if (Fault || !Fits) {
      FUZZ_CHECK(HARNESS, Made == nullptr, Case + " should have failed");
      FUZZ_CHECK(HARNESS, Snapshot(Bench).Hobs == Before.Hobs, Case + " changed the list");
      continue;
    }
    FUZZ_CHECK(HARNESS, Made == End + sizeof(EFI_HOB_GUID_TYPE), Case + ": data not after the new header");
    const auto *Hob = reinterpret_cast<const EFI_HOB_GUID_TYPE *>(End);
    FUZZ_CHECK(HARNESS, Hob->Header.HobType == EFI_HOB_TYPE_GUID_EXTENSION && Hob->Header.HobLength == Rounded &&
                            Same(Hob->Name, Name),
               Case + ": header or name wrong");
    CheckLookups(Snapshot(Bench));
  }
  return 0;
}
