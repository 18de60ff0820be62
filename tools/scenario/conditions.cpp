// Which conditions of the two lists ran in one call, what each answered, and the
// evidence for it: the Foundation calls it made, the accesses it made and what the
// devices served it, and the policy word the hot-key check reported finding.
#include "tools/scenario/conditions.h"

#include <cstdio>
#include <iterator>

#include "fv_integrity/fv_check.h"
#include "fv_integrity/rom_area_list.h"
#include "pei/fv_types.h"
#include "recovery/conditions.h"
#include "recovery/hot_key.h"
#include "recovery/is_recovery.h"
#include "tools/scenario/report_keys.h"
#include "tools/scenario/report_names.h"
#include "tools/workbench/pi_compare.h"

namespace scenario {

namespace {
constexpr uint16_t KBC_DATA_PORT = sim::KeyboardController::DATA_PORT;
constexpr uint16_t KBC_STATUS_PORT = sim::KeyboardController::STATUS_PORT;
constexpr uint8_t KBC_NO_CONTROLLER = 0xFF;
constexpr uint32_t BIOS_CONTROL_OFFSET = 0xDC;
constexpr uint32_t ECAM_BASE = 0xC0000000;
constexpr uint32_t ECAM_SIZE = 0x20000000;  // two segments of 256 buses
constexpr uint32_t PCI_REGISTER_MASK = 0xFFF;

// The events of one condition, from its call to its answer (or the call's end).
struct Span {
  const CallResult &C;
  size_t First;
  size_t End;  // one past the last event of the span
  uint64_t Start;
  uint64_t Finish;
};

using Evidence = std::string (*)(const Span &S);

std::vector<const FOUNDATION_CALL_RECORD *> RecordsOf(const Span &S, FOUNDATION_SERVICE Service) {
  std::vector<const FOUNDATION_CALL_RECORD *> Out;
  for (size_t I = S.First; I < S.End; I++) {
    const sim::Event &E = S.C.Events[I];
    if (E.Kind != sim::EventKind::FoundationCall || E.Subject >= S.C.Records.size()) continue;
    if (S.C.Records[E.Subject].Service == Service) Out.push_back(&S.C.Records[E.Subject]);
  }
  return Out;
}

const FOUNDATION_CALL_RECORD *FirstCall(const Span &S, FOUNDATION_SERVICE Service) {
  const auto All = RecordsOf(S, Service);
  return All.empty() ? nullptr : All.front();
}

void Add(std::string &Out, const std::string &Part) {
  if (Part.empty()) return;
  Out += (Out.empty() ? "" : "; ") + Part;
}

std::string VariableText(const FOUNDATION_CALL_RECORD *R) {
  if (R == nullptr) return "";
  const std::u16string Name(R->Name);
  return "GetVariable " + std::string(Name.begin(), Name.end()) + ": " + StatusText(R->Status);
}

// Nothing after a failed LocatePpi: the condition had no PPI to ask (a success without
// an interface counts as none).
std::string LocateFailure(const Span &S, const char *What) {
  const FOUNDATION_CALL_RECORD *Locate = FirstCall(S, FoundationLocatePpi);
  if (Locate == nullptr) return "";
  if (EFI_ERROR(Locate->Status)) return std::string(What) + ": " + StatusText(Locate->Status);
  if (Locate->Result == nullptr) return std::string(What) + ": located without an interface";
  return "";
}

// A NULL table: the HOB list could not be had, held no PCH configuration HOB, or held
// only HOBs whose key is not the eSPI device id the module read.
std::string NoTableText(const Span &S) {
  for (const FOUNDATION_CALL_RECORD *R : RecordsOf(S, FoundationGetHobList)) {
    if (EFI_ERROR(R->Status)) return "no table: GetHobList: " + StatusText(R->Status);
  }
  if (S.C.PchConfigKeys.empty()) return "no table: no PCH configuration HOB";
  std::string Keys;
  for (uint32_t Key : S.C.PchConfigKeys) Keys += (Keys.empty() ? "" : ", ") + Hex(Key, 4);
  return std::string("no table: key") + (S.C.PchConfigKeys.size() > 1 ? "s " : " ") + Keys + " did not match";
}

std::string PolicyText(const Span &S) {
  for (size_t I = S.First; I < S.End; I++) {
    const sim::Event &E = S.C.Events[I];
    if (E.Kind != sim::EventKind::HotKeyPolicy) continue;
    return E.Subject == 0 ? NoTableText(S) : "policy " + Hex(E.Value, 4);
  }
  return "";
}

// The 8042's side of the check: the accesses of its ports in the span, the bytes it
// served, decoded, and the command byte it was left with.
std::string KeyboardText(const Span &S) {
  const sim::Event *First = nullptr;
  uint64_t StatusReads = 0;
  for (size_t I = S.First; I < S.End; I++) {
    const sim::Event &E = S.C.Events[I];
    if (!E.IsAccess() || E.Space != BusSpace::Port) continue;
    if (E.Address != KBC_DATA_PORT && E.Address != KBC_STATUS_PORT) continue;
    if (First == nullptr) First = &E;
    if (E.Kind == sim::EventKind::Read && E.Address == KBC_STATUS_PORT) StatusReads += E.Count;
  }
  if (First == nullptr) return "keyboard not polled";
  char Window[48];
  snprintf(Window, sizeof(Window), "keyboard polled for %.1f ms",
           static_cast<double>(S.Finish - First->Time) * 1000.0 / sim::VirtualClock::HZ);
  std::string Out = Window;
  if (!S.C.KeyboardPresent || (First->Kind == sim::EventKind::Read && First->Value == KBC_NO_CONTROLLER)) {
    return Out + ", no keyboard controller at the ports (status 0xFF)";
  }
  std::vector<KeyByte> Bytes;
  for (const auto &A : S.C.KeyboardAccesses) {
    if (A.Kind == sim::KeyboardController::HostAccessKind::DataRead) Bytes.push_back({A.Value, A.Set2});
  }
  Out += ", " + std::to_string(StatusReads) + " status reads, ";
  Out += Bytes.empty() ? "no byte taken" : "bytes taken " + KeyBytesText(Bytes);
  if (S.C.KeyboardCommandByte) Out += ", command byte left " + Hex(*S.C.KeyboardCommandByte, 2);
  return Out;
}

std::string HotKeyEvidence(const Span &S) {
  const std::string Missing = LocateFailure(S, "read-only variable PPI");
  if (!Missing.empty()) return Missing;
  std::string Out;
  Add(Out, PolicyText(S));
  Add(Out, VariableText(FirstCall(S, FoundationGetVariable)));
  Add(Out, KeyboardText(S));
  return Out;
}

std::string SignatureText(uint32_t Value) {
  if (Value == EFI_FVH_SIGNATURE) return "\"_FVH\"";
  return Hex(Value, 8);
}

// A volume header read below the window, through the SPI controller: where in the flash
// part (the linear address the module programmed) and what came back.
std::string CycleText(const sim::SpiController::Cycle &Cycle, uint32_t FlashSize) {
  std::string Out = "SPI read at linear " + Hex(Cycle.Linear, 8) + ", " + std::to_string(Cycle.Count) + " bytes";
  const bool Beyond = static_cast<uint64_t>(Cycle.Linear) + Cycle.Count > FlashSize;
  if (Cycle.Error && Beyond) return Out + ": cycle error (beyond the part's " + Hex(FlashSize) + " bytes)";
  if (Cycle.Error) return Out + ": cycle error";
  if (!Cycle.Done) return Out + ": did not complete";
  if (Cycle.Data.size() >= sizeof(uint32_t)) {
    uint32_t Word = 0;
    for (size_t I = 0; I < sizeof(Word); I++) Word |= static_cast<uint32_t>(Cycle.Data[I]) << (8 * I);
    Out += ": " + SignatureText(Word);
  }
  return Out;
}

// FV_NETWORK's base from the PCD, the volume signatures read through the memory map and
// the SPI controller, and how the ROM area list was had.
std::string VolumeEvidence(const Span &S) {
  const std::string Missing = LocateFailure(S, "PCD PPI");
  if (!Missing.empty()) return Missing;
  std::string Out;
  if (const FOUNDATION_CALL_RECORD *Pcd = FirstCall(S, FoundationPcdGet32)) Out = "FV_NETWORK PCD " + Hex(Pcd->Value, 8);
  std::string Reads;
  constexpr uint32_t SIGNATURE_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature);
  for (const sim::Flash::MappedRead &R : S.C.FlashReads) {
    Reads += (Reads.empty() ? "" : ", ") + Hex(R.Address - SIGNATURE_OFFSET, 8) + " " + SignatureText(R.Value);
  }
  if (!Reads.empty()) Add(Out, "signatures read: " + Reads);
  for (const sim::SpiController::Cycle &Cycle : S.C.SpiCycles) Add(Out, CycleText(Cycle, S.C.FlashSize));
  const FOUNDATION_CALL_RECORD *Layout = FirstCall(S, FoundationFfsFindFileByName);
  const FOUNDATION_CALL_RECORD *Hob = FirstCall(S, FoundationCreateHob);
  if (Layout != nullptr && EFI_ERROR(Layout->Status)) {
    Add(Out, "no ROM layout file");
  } else if (Hob != nullptr) {
    Add(Out, EFI_ERROR(Hob->Status) ? "ROM area list HOB not created: " + StatusText(Hob->Status)
                                    : "ROM area list HOB built");
  } else if (Layout != nullptr) {
    Add(Out, "no ROM area list");
  }
  return Out;
}

// The bytes the module read from the BIOS control registers, as read.
std::string TopSwapEvidence(const Span &S) {
  std::string Out;
  for (size_t I = S.First; I < S.End; I++) {
    const sim::Event &E = S.C.Events[I];
    if (E.Kind != sim::EventKind::Read || E.Space != BusSpace::Memory || E.Width != 1) continue;
    if (E.Address - ECAM_BASE >= ECAM_SIZE || (E.Address & PCI_REGISTER_MASK) != BIOS_CONTROL_OFFSET) continue;
    for (uint64_t N = 0; N < E.Count; N++) {
      Out += (Out.empty() ? "" : ", ") + S.C.Names.Name(E.Space, true, E.Address) + " = " +
             Hex(N + 1 == E.Count ? E.LastValue : E.Value, 2);
    }
  }
  return Out;
}

std::string MediaCapsuleEvidence(const Span &S) {
  const std::string Missing = LocateFailure(S, "read-only variable PPI");
  if (!Missing.empty()) return Missing;
  return VariableText(FirstCall(S, FoundationGetVariable));
}

std::string NoEvidence(const Span &) { return ""; }

struct KnownCondition {
  CONDITION_CHECK Entry;
  const char *Name;
  Evidence Explain;
};
const KnownCondition CONDITIONS[] = {
    {IsRecoveryHotKeyPressed, "IsRecoveryHotKeyPressed", HotKeyEvidence},
    {IsFvCorrupted, "IsFvCorrupted", VolumeEvidence},
    {RecoveryWhenTopSwap, "RecoveryWhenTopSwap", TopSwapEvidence},
    {AlwaysFalseCheck, "AlwaysFalseCheck", NoEvidence},
    {IsTopSwapRecovery, "IsTopSwapRecovery", TopSwapEvidence},
    {IsMediaCapsulePresent, "IsMediaCapsulePresent", MediaCapsuleEvidence},
};

uint32_t AddressOf(CONDITION_CHECK Entry) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Entry)); }

const KnownCondition *Find(uint32_t Entry) {
  for (const KnownCondition &K : CONDITIONS) {
    if (AddressOf(K.Entry) == Entry) return &K;
  }
  return nullptr;
}

struct NamedList {
  const char *Name;
  const CONDITION_CHECK *Entries;
};
const NamedList LISTS[] = {{"RecoveryCheckList", RecoveryCheckList}, {"FlashUpdateCheckList", FlashUpdateCheckList}};
}  // namespace

std::string ConditionName(uint32_t Entry) {
  if (const KnownCondition *K = Find(Entry)) return K->Name;
  return "condition at " + Hex(Entry, 8);
}

ListPlace ListCursor::Find(uint32_t Entry) {
  for (; List < std::size(LISTS); List++, Index = 0) {
    for (; LISTS[List].Entries[Index] != nullptr; Index++) {
      if (AddressOf(LISTS[List].Entries[Index]) == Entry) return {LISTS[List].Name, ++Index};
    }
  }
  return {};
}

std::vector<ConditionAnswer> ConditionsAnswered(const CallResult &C) {
  std::vector<ConditionAnswer> Out;
  ListCursor Cursor;
  for (size_t I = 0; I < C.Events.size(); I++) {
    const sim::Event &Called = C.Events[I];
    if (Called.Kind != sim::EventKind::ConditionCalled) continue;
    size_t End = I + 1;
    while (End < C.Events.size() && C.Events[End].Kind != sim::EventKind::ConditionAnswered) End++;
    const bool Answered = End < C.Events.size();
    const uint64_t Finish = Answered ? C.Events[End].Time : (C.Events.empty() ? 0 : C.Events.back().LastTime);
    const Span S{C, I + 1, End, Called.Time, Finish};
    const ListPlace Place = Cursor.Find(Called.Subject);
    const KnownCondition *K = Find(Called.Subject);
    ConditionAnswer A{ConditionName(Called.Subject), Place.List, Place.Position, std::nullopt,
                      K != nullptr ? K->Explain(S) : ""};
    if (Answered) A.Answer = C.Events[End].Value != 0;
    Out.push_back(A);
    I = End;
  }
  return Out;
}

}  // namespace scenario
