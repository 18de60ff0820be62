#include "tools/scenario/emulated.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "firmware/emu/emu_layout.h"
#include "fv_integrity/rom_area_list.h"
#include "sim/scan_codes.h"
#include "sim/virtual_clock.h"
#include "tools/scenario/report_names.h"

namespace scenario {

namespace {
constexpr uint32_t FV_SIGNATURE_OFFSET = 40;
constexpr uint32_t EMU_MAPPED_WINDOW_BASE = 0xFF000000;  // the top 16 MB the flash maps to
constexpr uint32_t EMU_MAX_CALLS = 64;  // the image's bounds
constexpr size_t EMU_MAX_CONFIG_TABLES = 4;
constexpr size_t EMU_MAX_VARIABLES = 8;
constexpr size_t EMU_MAX_NAME = 63;
constexpr size_t EMU_MAX_DATA = 1024;

// Being noreturn, it lets the code after a check rely on the value that was checked, and lets
// VolumeBase end without a return.
[[noreturn]] void CannotExpress(const std::string &Field, const std::string &Why) {
  throw ScenarioError(Field, "the emulated machine cannot express this: " + Why);
}


std::string UpperGuidText(const EFI_GUID &G) {
  char Text[40];
  snprintf(Text, sizeof(Text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", G.Data1, G.Data2,
           G.Data3, G.Data4[0], G.Data4[1], G.Data4[2], G.Data4[3], G.Data4[4], G.Data4[5], G.Data4[6],
           G.Data4[7]);
  return Text;
}

// The image serves each variable as "GUID Name Size": Size bytes counting from 0.
std::string VariablesFile(const std::vector<Variable> &Variables, const std::string &Field) {
  if (Variables.size() > EMU_MAX_VARIABLES) CannotExpress(Field, "more than 8 variables");
  std::string Out;
  for (size_t I = 0; I < Variables.size(); I++) {
    const Variable &V = Variables[I];
    const std::string At = Field + "[" + std::to_string(I) + "]";
    if (V.Attributes != 0x7) CannotExpress(At + ".attributes", "its variables have attributes 7");
    if (V.Name.size() > EMU_MAX_NAME || V.Name.find(' ') != std::string::npos) {
      CannotExpress(At + ".name", "names of at most 63 characters without blanks");
    }
    if (V.Data.size() > EMU_MAX_DATA) CannotExpress(At + ".data", "more than 1024 bytes");
    for (size_t B = 0; B < V.Data.size(); B++) {
      if (V.Data[B] != static_cast<uint8_t>(B)) {
        CannotExpress(At + ".data", "its variables hold a counting pattern (00 01 02 ...); give a size");
      }
    }
    Out += UpperGuidText(V.Vendor) + " " + V.Name + " " + std::to_string(V.Data.size()) + "\n";
  }
  return Out;
}

std::vector<uint8_t> Bytes32(uint32_t Value) {
  return {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value >> 16),
          static_cast<uint8_t>(Value >> 24)};
}

// The same edits of the ROM layout table as the workbench makes, placed from the table
// the image holds (isr qemu finds it).
void AddLayoutEdits(EmulatedBoot &Out, const Damage &D) {
  auto Put = [&](uint32_t Offset, std::vector<uint8_t> Bytes) { Out.Patches.push_back({Offset, Bytes, false, true}); };
  if (D.EntryCount) Put(offsetof(ROM_LAYOUT_HEADER, EntryCount), Bytes32(*D.EntryCount));
  if (D.EntrySize) Put(offsetof(ROM_LAYOUT_HEADER, EntrySize), Bytes32(*D.EntrySize));
  if (!D.Record) return;
  const uint32_t Record = sizeof(ROM_LAYOUT_HEADER) + static_cast<uint32_t>(*D.Record * sizeof(RomArea));
  if (D.RecordAddress) Put(Record + offsetof(RomArea, Address), Bytes32(*D.RecordAddress));
  if (D.RecordSize) Put(Record + offsetof(RomArea, Address) + sizeof(UINT32), Bytes32(*D.RecordSize));
  if (D.RecordAttributes) Put(Record + offsetof(RomArea, Attributes), {*D.RecordAttributes});
}

void AddDamage(EmulatedBoot &Out, const std::vector<Damage> &Damages, const std::string &Field) {
  for (size_t I = 0; I < Damages.size(); I++) {
    const Damage &D = Damages[I];
    const std::string At = Field + "[" + std::to_string(I) + "]";
    switch (D.What) {
      case Damage::Kind::Signature:
        Out.Patches.push_back({D.Address - EMU_FLASH_BASE + FV_SIGNATURE_OFFSET, {0xFF}, true});
        break;
      case Damage::Kind::Patch:
        Out.Patches.push_back({D.Address - EMU_FLASH_BASE, D.Bytes, false});
        break;
      case Damage::Kind::Layout:
        AddLayoutEdits(Out, D);
        break;
      case Damage::Kind::RomLayoutSignature:
        Out.Patches.push_back({0, {'R', 'O', 'M', '?'}, false, true});
        break;
    }
  }
}

// Set-2 make codes QEMU's keyboard sends, by QEMU's key names.
struct QemuKey {
  bool Extended;
  uint8_t Make;
  const char *Name;
};
constexpr QemuKey QEMU_KEYS[] = {
    {false, sim::set2::CTRL, "ctrl"},       {true, sim::set2::CTRL, "ctrl_r"},
    {true, sim::set2::KEYPAD_HOME, "home"}, {false, sim::set2::KEYPAD_HOME, "kp_7"},
    {false, sim::set2::ESCAPE, "esc"},      {false, sim::set2::KEY_W, "w"},
    {false, sim::set2::LEFT_SHIFT, "shift"}, {false, sim::set2::LEFT_ALT, "alt"},
    {false, sim::set2::KEY_A, "a"},         {false, sim::set2::KEY_K, "k"},
};
constexpr uint64_t STALL_TICKS = 21480;  // one keyboard stall of the hot-key check
constexpr uint32_t HOLD_MS = 10;         // how long QEMU holds a key the scenario does not release

struct KeyAction {
  int64_t Ms;  // from the call's start
  std::string Key;
  bool Down;
  std::string Field;
};

// The key presses and releases a scenario entry's set-2 bytes stand for.
void DecodeKeys(const KeyEvent &K, const std::string &Field, std::vector<KeyAction> &Out) {
  const double Ticks = K.Poll ? static_cast<double>((*K.Poll - 1) * STALL_TICKS + STALL_TICKS / 2)
                              : static_cast<double>(*K.AtTicks);
  const int64_t Ms = std::llround(Ticks * 1000.0 / sim::VirtualClock::HZ);
  bool Extended = false, Break = false;
  for (const uint8_t Byte : K.Bytes) {
    if (Byte == sim::set2::EXTENDED) { Extended = true; continue; }
    if (Byte == sim::set2::BREAK) { Break = true; continue; }
    const QemuKey *Key = nullptr;
    for (const QemuKey &Q : QEMU_KEYS) {
      if (Q.Extended == Extended && Q.Make == Byte) Key = &Q;
    }
    if (Key == nullptr) CannotExpress(Field, "its keyboard sends keys, and no key of it sends " + Hex(Byte));
    Out.push_back({Ms, Key->Name, !Break, Field});
    Extended = Break = false;
  }
  if (Extended || Break) CannotExpress(Field, "its keyboard sends whole keys, not a lone prefix");
}

// QEMU's keyboard queue runs one send-key at a time: each press is released again, a
// hold later, before the next stroke; a release the scenario gives sets that hold. A
// pause goes in steps of 2 ms, so a key lands at most 1 ms before its time.
std::vector<qemu::KeyStroke> ScheduleKeys(std::vector<KeyAction> Actions) {
  std::stable_sort(Actions.begin(), Actions.end(), [](const KeyAction &A, const KeyAction &B) { return A.Ms < B.Ms; });
  std::vector<qemu::KeyStroke> Strokes;
  int64_t Free = 0;  // when the queue takes the next stroke
  for (size_t I = 0; I < Actions.size();) {
    const KeyAction &First = Actions[I];
    if (!First.Down) {
      CannotExpress(First.Field, "QEMU's send-key releases a key only as the end of its press, "
                                 "with no other key between");
    }
    qemu::KeyStroke Stroke;
    size_t Next = I;
    while (Next < Actions.size() && Actions[Next].Ms == First.Ms && Actions[Next].Down) {
      Stroke.Keys.push_back(Actions[Next++].Key);
    }
    const int64_t Presses = static_cast<int64_t>(Stroke.Keys.size());
    int64_t Hold = HOLD_MS;
    if (Next < Actions.size() && !Actions[Next].Down && Presses == 1 && Actions[Next].Key == First.Key) {
      Hold = std::max<int64_t>(Actions[Next++].Ms - First.Ms, 1);  // the scenario's own release
    } else if (Next < Actions.size()) {
      Hold = std::clamp<int64_t>((Actions[Next].Ms - First.Ms) / (2 * Presses), 1, HOLD_MS);
    }
    if (First.Ms < Free - 1) {
      CannotExpress(First.Field, "its keyboard is still releasing the keys before (until " +
                                     std::to_string(Free) + " ms)");
    }
    const int64_t Pause = std::max<int64_t>((First.Ms - Free) / 2, 0);
    if (Pause > 0) Strokes.push_back({{}, static_cast<uint32_t>(Pause)});
    Stroke.HoldMs = static_cast<uint32_t>(Hold);
    Strokes.push_back(Stroke);
    Free += 2 * Pause + 2 * Presses * Hold;
    I = Next;
  }
  return Strokes;
}

void AddKeys(std::vector<KeyAction> &Actions, const std::vector<KeyEvent> &Keys, const std::string &Field) {
  for (size_t I = 0; I < Keys.size(); I++) DecodeKeys(Keys[I], Field + "[" + std::to_string(I) + "]", Actions);
}

void CheckPch(const Pch &P) {
  if (P.Series != 0) CannotExpress("pch.series", "its LPC controller is QEMU's ICH9 (8086:2918)");
  if (P.HostVariant != 0) CannotExpress("pch.host_variant", "its host bridge is QEMU's");
  if (P.SecondBus) CannotExpress("pch.second_bus", "it has no second PCH bus");
  if (P.P2sbHidden) CannotExpress("pch.p2sb_hidden", "it has no P2SB");
  if (P.Location) CannotExpress("pch.location", "it publishes no PCH location HOB");
  if (P.ConfigTables.size() > EMU_MAX_CONFIG_TABLES) CannotExpress("pch.config_table", "more than 4 tables");
}

// One table keyed to the id the module reads here goes as its policy word; any other set
// (none, several, other keys) as the image's list of tables.
void AddConfigTables(EmulatedBoot &Out, const std::vector<PchConfigTable> &Tables) {
  if (Tables.size() == 1 && Tables[0].Key == 0xFFFF) {
    Out.Files["opt/isr/policy"] = Hex(Tables[0].Policy);
    return;
  }
  std::string Lines;
  for (const PchConfigTable &T : Tables) Lines += Hex(T.Key) + " " + Hex(T.Policy) + "\n";
  Out.Files["opt/isr/config-tables"] = Lines;
}

// 00:1f.0 keeps what is written to 0xDC; q35 has no 80:1f.5 (it reads all ones), which
// a platform with top swap set must say.
uint8_t BiosControlOf(const TopSwap &T, const std::string &Field) {
  if (T.Bus0 != 0 && T.Bus80) {
    CannotExpress(Field + ".bus80", "it has no function 80:1f.5 (its configuration reads all ones): "
                                    "give \"bus80\": null");
  }
  if (T.Bus80 && *T.Bus80 != 0) {
    CannotExpress(Field + ".bus80", "it has no function 80:1f.5 (its configuration reads all ones)");
  }
  return T.Bus0;
}

void CheckDevices(const Scenario &S, EmulatedBoot &Out, std::vector<KeyAction> &FirstCallKeys) {
  const uint8_t BiosControl = BiosControlOf(S.TopSwapBytes, "top_swap");
  if (BiosControl != 0) Out.Files["opt/isr/bios-control"] = Hex(BiosControl);
  if (S.KeyboardPart) {
    const Keyboard &K = *S.KeyboardPart;
    if (K.InputStuckAfter) CannotExpress("keyboard.input_stuck_after", "QEMU's 8042 does not stick");
    if (K.CommandByte != Keyboard{}.CommandByte) CannotExpress("keyboard.command_byte", "QEMU's 8042 starts at 0x03");
    if (K.InputDelayTicks != 0) {
      Out.Notes.push_back("keyboard.input_delay_us models the workbench's 8042; QEMU's keeps its own timing");
    }
    AddKeys(FirstCallKeys, K.Keys, "keyboard.keys");
  } else {
    Out.MachineOptions = ",i8042=off";
  }
  if (S.Timer.Width != 24) CannotExpress("pm_timer.width", "its PM timer is QEMU's, 24 bits");
  if (S.Timer.Stopped) {
    // The ACPI decode off: the timer's port reads all ones, a count that never moves.
    Out.Files["opt/isr/acpi-off-before"] = "1";
    if (S.Timer.Start != 0) Out.Notes.push_back("pm_timer.start: a stopped timer reads 0xFFFFFF on QEMU");
  } else if (S.Timer.Start != 0) {
    CannotExpress("pm_timer.start", "its running PM timer starts where QEMU's is");
  }
}

// The image holds the registers of a controller whose last cycle failed (q35 has none):
// a read below the memory-mapped window fails, as with the cycle-error fault.
void CheckSpi(const Scenario &S) {
  if (S.SpiPart.BiosBase) CannotExpress("spi.bios_base", "its SPI registers hold the BIOS region at 0");
  if (S.SpiPart.BusyReads != 0) CannotExpress("spi.busy_reads", "its SPI registers show no cycle in progress");
  if (S.SpiPart.Fault == sim::SpiFault::NeverCompletes) {
    CannotExpress("spi.fault", "its SPI registers show every cycle done, with an error");
  }
  const bool BelowWindow = S.FvNetworkPcd && *S.FvNetworkPcd < EMU_MAPPED_WINDOW_BASE;
  if (BelowWindow && S.SpiPart.Fault == sim::SpiFault::None) {
    CannotExpress("pcd.fv_network", "a volume below the memory-mapped window is read through its SPI "
                                    "registers, whose cycles always fail (give \"spi\": {\"fault\": \"cycle-error\"})");
  }
}

void CheckFoundation(const Foundation &F) {
  if (!F.VariablePpi) CannotExpress("foundation.variable_ppi", "its Foundation always installs the PPI");
  if (F.HobAreaSize != Foundation{}.HobAreaSize) CannotExpress("foundation.hob_area_size", "its HOB area is 64 KB");
  if (!F.Faults.empty()) CannotExpress("foundation.faults", "its Foundation injects no faults");
}
}  // namespace

EmulatedBoot EmulatedBootOf(const Scenario &S) {
  EmulatedBoot Out;
  Out.Files["opt/isr/variables"] = VariablesFile(S.Variables, "variables");
  if (!S.PcdPpi) Out.Files["opt/isr/pcd-ppi"] = "0";
  if (S.PcdPpi && !S.FvNetworkPcd) CannotExpress("pcd.fv_network", "its PCD PPI always holds the token");
  // The platform image's FV_NETWORK is the image's own; any other base is given as is.
  if (S.FvNetworkPcd && *S.FvNetworkPcd != flash_image::PLATFORM_FV_NETWORK) {
    Out.Files["opt/isr/fv-network"] = Hex(*S.FvNetworkPcd);
  }
  CheckPch(S.PchPart);
  AddConfigTables(Out, S.PchPart.ConfigTables);
  std::vector<std::vector<KeyAction>> Keys(std::max<size_t>(S.Calls.size(), 1) + 1);
  CheckDevices(S, Out, Keys[1]);
  CheckSpi(S);
  if (S.FlashPart.RomFile) CannotExpress("flash.rom_file", "it boots its own image");
  AddDamage(Out, S.FlashPart.Damages, "flash.damage");
  CheckFoundation(S.FoundationPart);
  if (S.AccessLimit != DEFAULT_ACCESS_LIMIT) CannotExpress("access_limit", "QEMU counts no hardware accesses");
  if (!S.EntryLines.empty()) {
    std::string Lines;
    for (const std::string &L : S.EntryLines) Lines += L + "\n";
    Out.Files["opt/isr/entries"] = Lines;
  }
  if (S.Calls.size() > EMU_MAX_CALLS) CannotExpress("calls", "more than 64 calls");
  Out.Files["opt/isr/calls"] = std::to_string(S.Calls.size());
  for (size_t I = 0; I < S.Calls.size(); I++) {
    const Call &C = S.Calls[I];
    const std::string At = "calls[" + std::to_string(I) + "]";
    // The image takes up a new set before the call (call 1's is the platform's own).
    if (C.Variables && I == 0) Out.Files["opt/isr/variables"] = VariablesFile(*C.Variables, At + ".variables");
    if (C.Variables && I > 0) {
      Out.Files["opt/isr/variables@" + std::to_string(I + 1)] = VariablesFile(*C.Variables, At + ".variables");
    }
    if (C.TopSwapBytes) {
      const std::string Name = I == 0 ? "opt/isr/bios-control" : "opt/isr/bios-control@" + std::to_string(I + 1);
      Out.Files[Name] = Hex(BiosControlOf(*C.TopSwapBytes, At + ".top_swap"));
    }
    if (!C.Damages.empty()) CannotExpress(At + ".damage", "its flash does not change between calls");
    if (!C.Faults.empty()) CannotExpress(At + ".faults", "its Foundation injects no faults");
    if (!C.Keys.empty() && !S.KeyboardPart) CannotExpress(At + ".keys", "the scenario has no keyboard");
    AddKeys(Keys[I + 1], C.Keys, At + ".keys");
  }
  std::string Stops;
  for (uint32_t Call = 1; Call < Keys.size(); Call++) {
    if (Keys[Call].empty()) continue;
    Out.Keys[Call] = ScheduleKeys(Keys[Call]);
    Stops += std::to_string(Call) + "\n";
  }
  if (!Stops.empty()) Out.Files["opt/isr/stop-before"] = Stops;
  return Out;
}

}  // namespace scenario
