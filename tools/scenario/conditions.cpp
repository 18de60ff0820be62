// Which conditions of the two lists ran in one call, what each answered, and the
// evidence for it from the Foundation's call log and the devices' own logs.
#include <cstdio>

#include "fv_integrity/fv_check.h"
#include "fv_integrity/rom_area_list.h"
#include "pei/fv_types.h"
#include "recovery/is_recovery_ppi.h"
#include "tools/scenario/conditions.h"
#include "tools/scenario/report.h"
#include "tools/workbench/pi_compare.h"

namespace scenario {

namespace {
constexpr EFI_GUID VARIABLE_PPI = EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID;
const std::u16string LAST_BOOT = u"LastBoot";
const std::u16string MEDIA_CAPSULE = u"KelMediaCapsuleVariableName";
const std::string TOP_SWAP_MESSAGE = "[RecoveryWhenTopSwap] TopSwap on";
const std::string CALLING_MESSAGE = "IsTopSwapRecovery: Calling KelIsTopSwapOn";
constexpr uint32_t FV_SIGNATURE_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature);
constexpr uint32_t SPI_FCERR = 1u << 1;

std::string Hex(uint32_t Value, int Digits = 8) {
  char Text[16];
  snprintf(Text, sizeof(Text), "0x%0*X", Digits, Value);
  return Text;
}

// Matches the start of a message only, so text that follows the marker does not matter.
bool Said(const CallResult &C, const std::string &Start) {
  for (const std::string &M : C.Messages) {
    if (M.compare(0, Start.size(), Start) == 0) return true;
  }
  return false;
}

// Keeps the log's order, which lets callers pick a record by position. With a Guid, only a
// record's first GUID is compared, and records that carry none are left out.
std::vector<FOUNDATION_CALL_RECORD> RecordsOf(const CallResult &C, FOUNDATION_SERVICE Service,
                                              const EFI_GUID *Guid = nullptr) {
  std::vector<FOUNDATION_CALL_RECORD> Out;
  for (const FOUNDATION_CALL_RECORD &R : C.Records) {
    if (R.Service != Service) continue;
    if (Guid != nullptr && (R.GuidCount == 0 || !(R.Guids[0] == *Guid))) continue;
    Out.push_back(R);
  }
  return Out;
}

std::optional<FOUNDATION_CALL_RECORD> VariableRead(const CallResult &C, const std::u16string &Name) {
  for (const FOUNDATION_CALL_RECORD &R : RecordsOf(C, FoundationGetVariable)) {
    if (std::u16string(R.Name) == Name) return R;
  }
  return std::nullopt;
}

// LocateIndex counts the call's LocatePpi records for the variable PPI, since two conditions look
// it up: 0 is the hot-key check's, 1 the media capsule check's. A failed lookup is the evidence by
// itself; otherwise the first GetVariable of Name is. The text is empty when neither was logged.
std::string VariableEvidence(const CallResult &C, const std::u16string &Name, size_t LocateIndex) {
  const auto Locates = RecordsOf(C, FoundationLocatePpi, &VARIABLE_PPI);
  if (Locates.size() > LocateIndex && EFI_ERROR(Locates[LocateIndex].Status)) {
    return "read-only variable PPI: " + StatusText(Locates[LocateIndex].Status);
  }
  const auto Read = VariableRead(C, Name);
  if (!Read) return "";
  // Narrows each UTF-16 unit to a char, which holds for ASCII names such as the two constants
  // above.
  return "GetVariable " + std::string(Name.begin(), Name.end()) + ": " + StatusText(Read->Status);
}

// Each part starts with "; " so that it can follow the variable evidence; ConditionsAnswered
// strips the separator when nothing came before it. A call without PM timer reads counts as one
// that never polled.
std::string KeyboardEvidence(const CallResult &C) {
  std::string Out;
  if (C.Policy) Out += "; policy " + Hex(*C.Policy, 4);
  else Out += "; no PCH configuration table";
  if (C.PmTimerReads == 0) return Out + "; keyboard not polled";
  char Window[48];
  snprintf(Window, sizeof(Window), "; keyboard polled for %.1f ms",
           static_cast<double>(C.Ticks) * 1000.0 / sim::VirtualClock::HZ);
  Out += Window;
  if (!C.KeyboardPresent) return Out + ", no keyboard controller at the ports";
  size_t StatusReads = 0;
  std::string Bytes;
  using Kind = sim::KeyboardController::HostAccessKind;
  for (const auto &Access : C.KeyboardAccesses) {
    if (Access.Kind == Kind::StatusRead) StatusReads++;
    if (Access.Kind != Kind::DataRead) continue;
    char Byte[4];
    snprintf(Byte, sizeof(Byte), " %02X", Access.Value);
    Bytes += Byte;
  }
  Out += ", " + std::to_string(StatusReads) + " status reads, ";
  Out += Bytes.empty() ? "no byte taken" : "bytes taken" + Bytes;
  if (C.KeyboardCommandByte) Out += ", command byte left " + Hex(*C.KeyboardCommandByte, 2);
  return Out;
}

std::string SignatureText(uint32_t Value) {
  if (Value == EFI_FVH_SIGNATURE) return "\"_FVH\"";
  return Hex(Value);
}

// FV_NETWORK's base from the PCD, the volume signatures read through the memory map and
// the SPI controller, and how the ROM area list was had.
std::string VolumeEvidence(const CallResult &C) {
  std::string Out;
  const auto Locate = RecordsOf(C, FoundationLocatePpi, &EFI_PEI_PCD_PPI_GUID);
  const auto Pcd = RecordsOf(C, FoundationPcdGet32, &FV_NETWORK_PCD_TOKEN_SPACE_GUID);
  if (!Locate.empty() && EFI_ERROR(Locate.front().Status)) {
    Out = "PCD PPI: " + StatusText(Locate.front().Status);
  } else if (!Pcd.empty()) {
    Out = "FV_NETWORK PCD " + Hex(Pcd.front().Value);
  }
  std::string Reads;
  for (const sim::Flash::MappedRead &R : C.FlashReads) {
    // The logged address is that of the Signature field, 40 bytes into the volume header, so the
    // offset is taken off to show the volume's base: a read at 0xFF000028 is listed as 0xFF000000.
    Reads += (Reads.empty() ? "" : ", ") + Hex(R.Address - FV_SIGNATURE_OFFSET) + " " + SignatureText(R.Value);
  }
  if (!Reads.empty()) Out += "; signatures read: " + Reads;
  if (C.SpiCycles != 0) {
    Out += "; " + std::to_string(C.SpiCycles) + " SPI read cycle" + (C.SpiCycles > 1 ? "s" : "");
    if (C.SpiStatus & SPI_FCERR) Out += " (cycle error)";
  }
  const auto Layout = RecordsOf(C, FoundationFfsFindFileByName, &ROM_LAYOUT_FILE_GUID);
  const auto Hob = RecordsOf(C, FoundationCreateHob);
  // The order tells three outcomes apart: the file lookup failed, a HOB creation was logged with
  // its own status, or the file was found but no HOB was asked for, which means no list came of
  // it. Without any of these records nothing is added.
  if (!Layout.empty() && EFI_ERROR(Layout.front().Status)) {
    Out += "; no ROM layout file";
  } else if (!Hob.empty()) {
    Out += EFI_ERROR(Hob.front().Status) ? "; ROM area list HOB not created: " + StatusText(Hob.front().Status)
                                         : "; ROM area list HOB built";
  } else if (!Layout.empty()) {
    Out += "; no ROM area list";
  }
  return Out;
}

std::string TopSwapEvidence(const CallResult &C) {
  return "00:1f.0 0xDC = " + Hex(C.TopSwapBus0, 2) + ", 80:1f.5 0xDC = " +
         (C.TopSwapBus80 ? Hex(*C.TopSwapBus80, 2) : std::string("no function (0xFF)"));
}

// Markers: the evidence that a condition ran. The lists' order is the module's own.
struct Entry {
  const char *Name;
  bool Recovery;
};
// Positions in this table are the condition numbers used by LastRan, Evidence and LAST_RECOVERY; a
// change of order has to be made in all of them.
constexpr Entry LISTS[] = {
    {"IsRecoveryHotKeyPressed", true}, {"IsFvCorrupted", true},  {"RecoveryWhenTopSwap", true},
    {"AlwaysFalseCheck", true},        {"IsTopSwapRecovery", true}, {"IsMediaCapsulePresent", false},
    {"AlwaysFalseCheck", false},
};
constexpr size_t LAST_RECOVERY = 4;

// How far the walk got: the index of the last condition that ran.
size_t LastRan(const CallResult &C) {
  // Tests run from the furthest point back, because a long walk also leaves the markers of earlier
  // conditions. A normal path means both lists ran to the end, index 6; a flash update means index
  // 5 said yes. Otherwise the markers decide: a PCD PPI lookup without either top swap message
  // gives 1, and no marker at all gives 0, the hot-key check.
  if (C.BootPath == BOOT_PATH_NORMAL) return std::size(LISTS) - 1;
  if (C.BootPath == BOOT_PATH_FLASH_UPDATE) return LAST_RECOVERY + 1;
  if (Said(C, CALLING_MESSAGE)) return LAST_RECOVERY;
  if (Said(C, TOP_SWAP_MESSAGE)) return 2;
  if (!RecordsOf(C, FoundationLocatePpi, &EFI_PEI_PCD_PPI_GUID).empty()) return 1;
  return 0;
}

// Conditions 2 and 4 show the same top swap bytes. Indexes 3 and 6, the fixed checks, have no
// evidence and get an empty text.
std::string Evidence(const CallResult &C, size_t Index) {
  switch (Index) {
    case 0: return VariableEvidence(C, LAST_BOOT, 0) + KeyboardEvidence(C);
    case 1: return VolumeEvidence(C);
    case 2:
    case 4: return TopSwapEvidence(C);
    case 5: return VariableEvidence(C, MEDIA_CAPSULE, 1);
  }
  return "";
}
}  // namespace

// A walk stops at the first condition that says yes, so those before the last one answered false.
// A flash update gives Last 5 and Decided true: 0 to 4 are false, 5 is true. A normal path gives
// Last 6 and Decided false, so all seven are false.
std::vector<ConditionAnswer> ConditionsAnswered(const CallResult &C) {
  const size_t Last = LastRan(C);
  const bool Decided = !C.Error && C.BootPath != BOOT_PATH_NORMAL;
  std::vector<ConditionAnswer> Out;
  for (size_t I = 0; I <= Last; I++) {
    std::optional<bool> Answer = I == Last ? std::optional<bool>(Decided) : false;
    // A call that did not return leaves its last condition without an answer, which differs from
    // false.
    if (I == Last && C.Error) Answer.reset();
    // The qualified name is needed because the local variable hides the function.
    std::string Evidence = scenario::Evidence(C, I);
    if (Evidence.rfind("; ", 0) == 0) Evidence.erase(0, 2);
    Out.push_back({LISTS[I].Name, Answer, Evidence});
  }
  return Out;
}

}  // namespace scenario
