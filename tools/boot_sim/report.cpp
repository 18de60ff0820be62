/*
 * Works out from the recorded accesses, service calls and messages of a finished boot which
 * recovery conditions answered and on what evidence, and lays that out as text. Report asks
 * ConditionsAnswered, which hands the same Boot record to each observer in OBSERVERS; an observer
 * returns an empty list when it finds no sign that its condition ran. Conditions are recognised by
 * the exact addresses, access widths, variable names and message beginnings the module uses, so a
 * change to one of those there has to be matched here.
 */
#include "tools/boot_sim/report.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "format/format.h"
#include "fv_integrity/fv_check.h"
#include "fv_integrity/rom_area_list.h"
#include "pei/fv_types.h"
#include "recovery/is_recovery_ppi.h"
#include "tools/boot_sim/options.h"

namespace boot_sim {

namespace {
constexpr uint32_t ECAM_BASE = 0xC0000000;
const uint32_t BIOS_CONTROL_BUS0 = ECAM_BASE + sim::PciEcam::OffsetOf(LPC_BUS0) + BIOS_CONTROL;
const uint32_t BIOS_CONTROL_BUS80 = ECAM_BASE + sim::PciEcam::OffsetOf(SPI_BUS80) + BIOS_CONTROL;
const std::string TOP_SWAP_MESSAGE = "[RecoveryWhenTopSwap] TopSwap on";
const std::string CALLING_MESSAGE = "IsTopSwapRecovery: Calling KelIsTopSwapOn";
const std::string VOLUME_MESSAGE = "[IsFvCorrupted]";
constexpr uint32_t FV_SIGNATURE_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature);

// One top-swap check: the 8-bit reads of the two BIOS control registers, in order.
struct TopSwapRead {
  uint8_t Bus0;
  uint8_t Bus80;
  // The bit must be set in both registers: 0x12 with 0x10 is on, 0x12 with 0x02 is off.
  bool On() const { return (Bus0 & Bus80 & BIOS_CONTROL_TOP_SWAP) != 0; }
  std::string Text() const {
    char Line[64];
    snprintf(Line, sizeof(Line), "00:1f.0 0xDC = 0x%02X, 80:1f.5 0xDC = 0x%02X", Bus0, Bus80);
    return Line;
  }
};

std::vector<TopSwapRead> TopSwapReads(const std::vector<sim::Access> &Trace) {
  std::vector<TopSwapRead> Out;
  // Written as I + 1 < size because size - 1 would wrap around on an empty trace.
  for (size_t I = 0; I + 1 < Trace.size(); I++) {
    // Building the expected access from the record's own value makes the value match itself, so
    // only the kind, address and width decide. The two reads must be neighbours in the trace to
    // count as one check.
    if (Trace[I] == sim::MemRead(BIOS_CONTROL_BUS0, 1, Trace[I].Value) &&
        Trace[I + 1] == sim::MemRead(BIOS_CONTROL_BUS80, 1, Trace[I + 1].Value)) {
      Out.push_back(
          {static_cast<uint8_t>(Trace[I].Value), static_cast<uint8_t>(Trace[I + 1].Value)});
    }
  }
  return Out;
}

bool Said(const Boot &B, const std::string &Start) {
  for (const std::string &M : B.Messages) {
    // Compares only the beginning, so whatever the message says after it does not matter; a
    // message shorter than Start never matches.
    if (M.compare(0, Start.size(), Start) == 0) return true;
  }
  return false;
}

// Finds the first read of the named variable; later reads of the same name are not looked at.
std::optional<FOUNDATION_CALL_RECORD> VariableRead(const Boot &B, const CHAR16 *Name) {
  for (const FOUNDATION_CALL_RECORD &R : B.ServiceCalls) {
    // The service is tested first, so a name is turned into a string only for GetVariable records.
    // The comparison is by content, not by pointer.
    if (R.Service == FoundationGetVariable && std::u16string(R.Name) == Name) return R;
  }
  return std::nullopt;
}

// One observer per condition that leaves a trace, in list order. RecoveryWhenTopSwap is
// the first reader of the top-swap registers and speaks when it answers TRUE;
// IsTopSwapRecovery announces itself and answers what the check after that read.
std::vector<ConditionAnswer> TopSwapConditions(const Boot &B) {
  std::vector<ConditionAnswer> Out;
  const std::vector<TopSwapRead> Reads = TopSwapReads(B.ServiceTrace);
  if (Reads.empty()) return Out;
  Out.push_back({"RecoveryWhenTopSwap", Said(B, TOP_SWAP_MESSAGE), Reads.front().Text()});
  // With a single pair, back() would be the read already credited to RecoveryWhenTopSwap, so a
  // second pair is required.
  if (Said(B, CALLING_MESSAGE) && Reads.size() >= 2) {
    Out.push_back({"IsTopSwapRecovery", Reads.back().On(), Reads.back().Text()});
  }
  return Out;
}

std::vector<ConditionAnswer> MediaCapsuleCondition(const Boot &B) {
  const std::optional<FOUNDATION_CALL_RECORD> Read = VariableRead(B, MEDIA_CAPSULE_NAME);
  if (!Read) return {};
  // GetVariable returns EFI_BUFFER_TOO_SMALL when the variable exists but its data does not fit
  // the caller's buffer, so that status means present. Any other status is reported as FALSE.
  return {{"IsMediaCapsulePresent", Read->Status == EFI_BUFFER_TOO_SMALL,
           "GetVariable KelMediaCapsuleVariableName: " + StatusText(Read->Status)}};
}

// IsRecoveryHotKeyPressed reads LastBoot; when it polls, it answers TRUE once Ctrl (0x1D)
// and Home (0x47) have both come from the keyboard's data port.
std::vector<ConditionAnswer> HotKeyCondition(const Boot &B) {
  const std::optional<FOUNDATION_CALL_RECORD> Read = VariableRead(B, LAST_BOOT_NAME);
  if (!Read) return {};
  std::string Evidence = "GetVariable LastBoot: " + StatusText(Read->Status) + ", ";
  bool Polled = false;
  bool Ctrl = false;
  bool Home = false;
  std::string Bytes;
  for (const sim::Access &A : B.ServiceTrace) {
    // Port 0x64 is the 8042 status port; reading it counts as polling even if no key byte follows.
    if (A == sim::PortRead(0x64, 1, A.Value)) Polled = true;
    if (A != sim::PortRead(0x60, 1, A.Value)) continue;
    // Room for a space, two hexadecimal digits and the terminator, which is all a one-byte port
    // read needs.
    char Byte[4];
    snprintf(Byte, sizeof(Byte), " %02X", A.Value);
    Bytes += Byte;
    // Each flag stays set once its code is seen, so 1D then 47 and 47 then 1D both answer TRUE,
    // whatever comes between.
    Ctrl |= A.Value == 0x1D;
    Home |= A.Value == 0x47;
  }
  Evidence += !Polled ? "keyboard not polled"
                      : Bytes.empty() ? "keyboard polled, no key" : "keyboard bytes" + Bytes;
  return {{"IsRecoveryHotKeyPressed", Ctrl && Home, Evidence}};
}

// Returns the first call of Service, or with a Guid the first whose leading GUID equals it.
// Further GUIDs in a record are not compared.
std::optional<FOUNDATION_CALL_RECORD> CallOf(const Boot &B, FOUNDATION_SERVICE Service,
                                             const EFI_GUID *Guid = nullptr) {
  for (const FOUNDATION_CALL_RECORD &R : B.ServiceCalls) {
    if (R.Service != Service) continue;
    // The count is tested before Guids[0] is looked at, so a record without GUIDs simply does not
    // match.
    if (Guid == nullptr || (R.GuidCount > 0 && memcmp(&R.Guids[0], Guid, sizeof(EFI_GUID)) == 0)) {
      return R;
    }
  }
  return std::nullopt;
}

std::string Hex(uint32_t Value) {
  char Text[16];
  snprintf(Text, sizeof(Text), "0x%08X", Value);
  return Text;
}

// One volume signature IsFvCorrupted read. The simulated platform's volumes all lie in
// the direct flash window, each read with one 32-bit access.
struct SignatureRead {
  uint32_t Base;
  bool Valid;
  std::string Text() const { return Hex(Base) + (Valid ? " _FVH" : " bad"); }
};

std::vector<SignatureRead> SignatureReads(const Boot &B) {
  std::vector<SignatureRead> Out;
  for (const sim::Access &A : B.ServiceTrace) {
    // Each 32-bit read at or above the window's base is taken for a signature read; the service
    // must make no other read of that width there, or it would be listed as a volume.
    if (A == sim::MemRead(A.Address, 4, A.Value) && A.Address >= FLASH_DIRECT_WINDOW_BASE) {
      // The signature lies 40 bytes into the header, so a read at 0xFFF80028 belongs to the volume
      // at 0xFFF80000.
      Out.push_back({A.Address - FV_SIGNATURE_OFFSET, A.Value == EFI_FVH_SIGNATURE});
    }
  }
  return Out;
}

// How the ROM area list was had: built from the ROM layout file into a HOB in this call,
// found as a HOB already there, or not at all.
std::string RomAreaListSource(const Boot &B) {
  const auto Layout = CallOf(B, FoundationFfsFindFileByName, &ROM_LAYOUT_FILE_GUID);
  if (!Layout) return "ROM area list HOB found";
  if (Layout->Status != EFI_SUCCESS) return "no ROM layout file";
  // No GUID is given, so the first HOB created in the call is the one judged. A missing record and
  // a failed creation give the same text.
  const auto Hob = CallOf(B, FoundationCreateHob);
  return Hob && Hob->Status == EFI_SUCCESS ? "ROM area list HOB built" : "no ROM area list";
}

// IsFvCorrupted asks for the PCD PPI first (no other condition does), reads FV_NETWORK's
// signature at the PCD's base, and only when it is valid (or the PPI is missing) goes on
// to the ROM area list and the marked areas' signatures. It speaks when it answers TRUE.
std::vector<ConditionAnswer> VolumeCondition(const Boot &B) {
  const auto Locate = CallOf(B, FoundationLocatePpi, &EFI_PEI_PCD_PPI_GUID);
  // Without this lookup the condition was never reached, so it gets no line at all.
  if (!Locate) return {};
  std::vector<SignatureRead> Reads = SignatureReads(B);
  std::string Evidence;
  bool NetworkBad = false;
  const auto Pcd = CallOf(B, FoundationPcdGet32, &FV_NETWORK_PCD_TOKEN_SPACE_GUID);
  // Both tests come first because the branches below dereference Pcd, which is also empty when the
  // PPI was found but no such PCD was read.
  if (Locate->Status != EFI_SUCCESS || !Pcd) {
    Evidence = "no PCD PPI, FV_NETWORK not checked";
  } else if (!Reads.empty() && Reads.front().Base == Pcd->Value) {
    NetworkBad = !Reads.front().Valid;
    Evidence = "FV_NETWORK " + Reads.front().Text();
    // Taken off the list once its text is used, so that the reads left over are those of the
    // marked areas.
    Reads.erase(Reads.begin());
  } else {
    Evidence = "FV_NETWORK " + Hex(Pcd->Value) + " not read";
  }
  // A bad FV_NETWORK ends the check before the area list. Otherwise the evidence reads, for
  // example, "FV_NETWORK 0xFFF80000 _FVH; ROM area list HOB built; marked 0xFFF00000 bad".
  if (!NetworkBad) {
    Evidence += "; " + RomAreaListSource(B);
    for (size_t I = 0; I < Reads.size(); I++) Evidence += (I == 0 ? "; marked " : ", ") + Reads[I].Text();
  }
  return {{"IsFvCorrupted", Said(B, VOLUME_MESSAGE), Evidence}};
}

using Observer = std::vector<ConditionAnswer> (*)(const Boot &);
// This order is the order of the report; nothing sorts the answers by their place in the trace, so
// the rows must follow the module's own order of conditions.
constexpr Observer OBSERVERS[] = {
    HotKeyCondition,
    VolumeCondition,
    TopSwapConditions,
    MediaCapsuleCondition,
};

std::string GuidName(const EFI_GUID &Guid) {
  struct Known {
    const EFI_GUID *Guid;
    const char *Name;
  };
  static const Known KNOWN[] = {
      {&IS_RECOVERY_PPI_GUID, "IsRecovery PPI"},
      {&EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID, "EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI"},
      {&FLASH_UPDATE_SIGNAL1_PPI_GUID, "flash-update signal PPI 1"},
      {&FLASH_UPDATE_SIGNAL2_PPI_GUID, "flash-update signal PPI 2"},
  };
  char Text[64];
  // %g takes a pointer to the GUID. Its 36 characters and the terminator fit the buffer, and the
  // text serves both the named and the unnamed result.
  FormatMessage(Text, sizeof(Text), 0, "%g", &Guid);
  for (const Known &K : KNOWN) {
    if (memcmp(K.Guid, &Guid, sizeof(EFI_GUID)) == 0) {
      return std::string(K.Name) + " {" + Text + "}";
    }
  }
  return std::string("{") + Text + "}";
}

// Removes every trailing CR and LF, since PrintList ends each line itself: "Done\r\n" becomes
// "Done".
std::string WithoutLineEnd(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text;
}

void PrintList(std::ostream &Out, const char *Title, const std::vector<std::string> &Lines) {
  // An empty list still prints its title, followed by "none", so each section shows up even when
  // nothing happened.
  Out << Title << (Lines.empty() ? " none\n" : "\n");
  for (const std::string &Line : Lines) Out << "  " << Line << "\n";
}
}  // namespace

std::vector<ConditionAnswer> ConditionsAnswered(const Boot &B) {
  std::vector<ConditionAnswer> Out;
  for (Observer Observe : OBSERVERS) {
    // The vector an observer returns lives until this loop ends, so its elements can be moved out.
    for (ConditionAnswer &A : Observe(B)) Out.push_back(std::move(A));
  }
  return Out;
}

std::vector<std::string> PpisInstalled(const Boot &B) {
  std::vector<std::string> Out;
  for (const FOUNDATION_CALL_RECORD &R : B.ServiceCalls) {
    if (R.Service != FoundationInstallPpi) continue;
    // One install call can carry several GUIDs, and each gets its own line; repeated installs are
    // listed again.
    for (UINT32 I = 0; I < R.GuidCount; I++) Out.push_back(GuidName(R.Guids[I]));
  }
  return Out;
}

std::string BootPathName(UINT32 BootPath) {
  switch (BootPath) {
    case BOOT_PATH_NORMAL: return "normal boot";
    case BOOT_PATH_RECOVERY: return "recovery";
    case BOOT_PATH_FLASH_UPDATE: return "flash update";
  }
  // Reached by any value outside the three cases; Report prints the number beside the name, so the
  // value is not lost.
  return "unknown";
}

std::string StatusText(EFI_STATUS Status) {
  char Text[64];
  FormatMessage(Text, sizeof(Text), 0, "%r", Status);
  return Text;
}

std::string Report(const Scenario &S, const Boot &B) {
  std::ostringstream Out;
  Out << "Platform: " << DescribeScenario(S) << "\n";
  Out << "ModuleEntry: " << StatusText(B.EntryStatus) << "\n";
  // Without the PPI the service was not called, so the sections on its decision are left out; the
  // platform, the entry status and the messages are printed either way.
  if (!B.PpiLocated) {
    Out << "IsRecovery PPI: not found, IsRecovery not called\n";
  } else {
    Out << "IsRecovery: " << StatusText(B.ServiceStatus) << "\n";
    Out << "Boot path: " << B.BootPath << " (" << BootPathName(B.BootPath) << ")\n";
    std::vector<std::string> Conditions;
    for (const ConditionAnswer &A : ConditionsAnswered(B)) {
      char Line[64];
      // The columns take 30 characters, and the longest name, IsRecoveryHotKeyPressed, exactly
      // fills its 23. The evidence has no fixed length, so it is appended as a string outside this
      // buffer.
      snprintf(Line, sizeof(Line), "%-23s %-5s ", A.Name.c_str(), A.Answer ? "TRUE" : "FALSE");
      Conditions.push_back(Line + A.Evidence);
    }
    PrintList(Out, "Conditions that answered, in order:", Conditions);
    PrintList(Out, "PPIs installed by IsRecovery:", PpisInstalled(B));
    std::vector<std::string> Codes;
    for (const FOUNDATION_CALL_RECORD &R : B.ServiceCalls) {
      // Other services share this record list, and Type and Value are printed only for status-code
      // reports.
      if (R.Service != FoundationReportStatusCode) continue;
      char Line[64];
      snprintf(Line, sizeof(Line), "type 0x%X, value 0x%08X", R.Type, R.Value);
      Codes.push_back(Line);
    }
    PrintList(Out, "Status codes reported:", Codes);
  }
  std::vector<std::string> Messages;
  for (const std::string &M : B.Messages) Messages.push_back(WithoutLineEnd(M));
  PrintList(Out, "Messages:", Messages);
  return Out.str();
}

}  // namespace boot_sim
