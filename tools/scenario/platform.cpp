#include "tools/scenario/platform.h"

#include <filesystem>

#include "fv_integrity/fv_check.h"
#include "fv_integrity/rom_area_list.h"
#include "pch/config_table.h"
#include "pch/pch_info.h"
#include "pei/fv_types.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/flash_part.h"
#include "tools/image_tools/input_file.h"
#include "tools/image_tools/inspect.h"
#include "tools/scenario/json_fields.h"

namespace scenario {

namespace {
// The area's size, which the module does not read, follows its address in the record.
constexpr uint32_t ROM_AREA_SIZE_IN_RECORD = offsetof(RomArea, Address) + sizeof(UINT32);
constexpr uint64_t HOT_KEY_STALL_TICKS = 21480;
constexpr uint8_t PCH_LOCATION_FILLER[] = {0xAA, 0x55};

// Offset in the image of a memory address inside the part, which ends at 4 GB.
uint32_t ImageOffset(const flash_image::Image &Image, uint32_t Address) {
  return static_cast<uint32_t>(Address - (0x100000000ull - Image.Size()));
}

// Index of the volume whose header is at Address.
size_t VolumeIndex(const flash_image::Image &Image, uint32_t Address) {
  const auto &Offsets = Image.VolumeOffsets();
  const auto Found = std::find(Offsets.begin(), Offsets.end(), ImageOffset(Image, Address));
  if (Found == Offsets.end()) throw ScenarioError("flash.damage", "no volume at " + HexText(Address));
  return static_cast<size_t>(Found - Offsets.begin());
}

// Volumes of a user's ROM as the image tools find them: the boot volume, the one holding
// the reset vector, first.
std::vector<uint32_t> FindVolumes(const std::vector<uint8_t> &Bytes) {
  const image_tools::Inspection I = image_tools::Inspect(Bytes);
  std::vector<uint32_t> Found;
  const std::optional<size_t> Boot = I.BootVolume();
  if (Boot) Found.push_back(I.Volumes[*Boot].Offset);
  for (size_t N = 0; N < I.Volumes.size(); N++) {
    if (N != Boot) Found.push_back(I.Volumes[N].Offset);
  }
  return Found;
}

FlashContent ReadRomFile(const std::string &Path) {
  std::vector<uint8_t> Bytes;
  try {
    Bytes = image_tools::ReadInputFile(Path, sim::Flash::MAX_SIZE);
    image_tools::ReadFlashPart(Bytes);
  } catch (const image_tools::InputError &E) {
    throw ScenarioError("flash.rom_file", Path + ": " + E.what());
  }
  std::vector<uint32_t> Volumes = FindVolumes(Bytes);
  if (Volumes.size() > FOUNDATION_MAX_VOLUMES) Volumes.resize(FOUNDATION_MAX_VOLUMES);
  return {std::move(Bytes), std::move(Volumes), std::nullopt};
}

void Put32(flash_image::Image &Image, uint32_t Offset, uint32_t Value) {
  Image.Place(Offset, {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                       static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)});
}

// Edits of the ROM layout file's table in the boot volume (volume 0), field by field.
// Records stay where the builder put them, one RomArea apart.
void EditLayout(flash_image::Image &Image, const Damage &D) {
  const auto File = Image.FileOffset(0, ROM_LAYOUT_FILE_GUID);
  if (!File) throw ScenarioError("flash.damage", "the boot volume holds no ROM layout file");
  const uint32_t Table = *File + ROM_LAYOUT_TABLE_OFFSET;
  if (D.EntryCount) Put32(Image, Table + offsetof(ROM_LAYOUT_HEADER, EntryCount), *D.EntryCount);
  if (D.EntrySize) Put32(Image, Table + offsetof(ROM_LAYOUT_HEADER, EntrySize), *D.EntrySize);
  if (!D.Record) return;
  const uint32_t Record = Table + sizeof(ROM_LAYOUT_HEADER) + static_cast<uint32_t>(*D.Record * sizeof(RomArea));
  if (D.RecordAddress) Put32(Image, Record + offsetof(RomArea, Address), *D.RecordAddress);
  if (D.RecordSize) Put32(Image, Record + ROM_AREA_SIZE_IN_RECORD, *D.RecordSize);
  if (D.RecordAttributes) Image.Place(Record + offsetof(RomArea, Attributes), {*D.RecordAttributes});
}

void ApplyDamage(flash_image::Image &Image, const Damage &D) {
  switch (D.What) {
    case Damage::Kind::Signature:
      Image.CorruptSignature(VolumeIndex(Image, D.Address));
      break;
    case Damage::Kind::Patch:
      Image.Place(ImageOffset(Image, D.Address), D.Bytes);
      break;
    case Damage::Kind::Layout:
      EditLayout(Image, D);
      break;
    case Damage::Kind::RomLayoutSignature: {
      const auto File = Image.FileOffset(0, ROM_LAYOUT_FILE_GUID);
      if (!File) throw ScenarioError("flash.damage", "the boot volume holds no ROM layout file");
      Image.Place(*File + ROM_LAYOUT_TABLE_OFFSET, {'R', 'O', 'M', '?'});
      break;
    }
  }
}

// Widens byte by byte, which is correct for ASCII; the scenario reader admits only 0x20 to 0x7E in
// variable names.
std::u16string Utf16(const std::string &Ascii) { return std::u16string(Ascii.begin(), Ascii.end()); }
}  // namespace

FlashContent FlashContentOf(const Scenario &S, const std::string &BaseDirectory) {
  if (S.FlashPart.RomFile) {
    std::filesystem::path Path(*S.FlashPart.RomFile);
    // With an empty BaseDirectory a relative path is left to the process's current directory.
    if (Path.is_relative() && !BaseDirectory.empty()) Path = std::filesystem::path(BaseDirectory) / Path;
    return ReadRomFile(Path.string());
  }
  flash_image::Image Image = flash_image::PlatformImage();
  for (const Damage &D : S.FlashPart.Damages) ApplyDamage(Image, D);
  // Braced initialisers run left to right, so the bytes and offsets are taken before Image is
  // moved from.
  return {Image.Data(), Image.VolumeOffsets(), std::move(Image)};
}

Platform::Platform(const Scenario &S, FlashContent Flash)
    : Workbench({.VariablePpi = S.FoundationPart.VariablePpi,
                 .PcdPpi = S.PcdPpi,
                 .HobAreaSize = S.FoundationPart.HobAreaSize}),
      Content(std::move(Flash)) {
  sim::Machine &M = Workbench.Machine();
  M.SetTracing(false);
  SetUpPch(S.PchPart);
  SetTopSwap(S.TopSwapBytes);
  SetVariables(S.Variables);
  Rtc = &sim::AddRtcCmos(M);
  Rtc->SetTime(6, 15, 12, 30);
  ClockPart = &M.Make<sim::VirtualClock>();
  Timer = &sim::AddPmTimer(M, *ClockPart);
  Timer->SetWidth(S.Timer.Width);
  Timer->SetCount(S.Timer.Start);
  if (S.Timer.Stopped) Timer->Stop(S.Timer.Start);
  if (S.KeyboardPart) SetUpKeyboard(*S.KeyboardPart);
  SetUpFlash(S);
  SetFaults(S.FoundationPart.Faults);
  AccessLimit = S.AccessLimit;
}

void Platform::SetFaults(const std::vector<Fault> &Faults) {
  for (const Fault &F : Faults) {
    if (F.Variable) {
      Workbench.FailVariable(Utf16(*F.Variable), F.Status, F.Call);
    } else {
      Workbench.FailService(F.Service, F.Status, F.Call);
    }
  }
}

void Platform::SetUpPch(const scenario::Pch &P) {
  PchPart.Series(P.Series).HostVariant(P.HostVariant).HideP2sb(P.P2sbHidden);
  if (P.SecondBus) PchPart.SecondBus(*P.SecondBus);
  if (P.Location) {
    Workbench.AddGuidHob(PCH_LOCATION_HOB_GUID, {P.Location->Segment, P.Location->Bus,
                                                 PCH_LOCATION_FILLER[0], PCH_LOCATION_FILLER[1]});
  }
  // Each table in its own buffer, which stays where it is as the list grows.
  for (const PchConfigTable &T : P.ConfigTables) {
    std::vector<uint8_t> &Table = ConfigTables.emplace_back(PCH_CONFIG_POLICY_OFFSET + sizeof(uint16_t), 0);
    Table[PCH_CONFIG_POLICY_OFFSET] = static_cast<uint8_t>(T.Policy);
    Table[PCH_CONFIG_POLICY_OFFSET + 1] = static_cast<uint8_t>(T.Policy >> 8);
    // The HOB's data: the key, then the table's address.
    const UINT32 Hob[2] = {T.Key, static_cast<UINT32>(reinterpret_cast<UINTN>(Table.data()))};
    Workbench.AddGuidHobOf(PCH_CONFIG_HOB_GUID, Hob);
  }
}

void Platform::SetTopSwap(const TopSwap &T) {
  PchPart.Lpc().Set8(BIOS_CONTROL, T.Bus0);
  if (T.Bus80) {
    PchPart.Function(SPI_BUS80).Set8(BIOS_CONTROL, *T.Bus80);
  } else {
    // No byte for bus 80h means no device there, which TopSwapBytes then reports as none.
    Workbench.Machine().Pci().Detach(SPI_BUS80);
  }
}

std::pair<uint8_t, std::optional<uint8_t>> Platform::TopSwapBytes() {
  std::optional<uint8_t> Bus80;
  if (const sim::PciFunction *Fn = Workbench.Machine().Pci().Find(SPI_BUS80)) Bus80 = Fn->Get8(BIOS_CONTROL);
  return {PchPart.Lpc().Get8(BIOS_CONTROL), Bus80};
}

std::optional<uint16_t> Platform::Policy() const {
  // Which of several tables the module takes is its own answer, not the platform's.
  if (ConfigTables.size() != 1) return std::nullopt;
  const std::vector<uint8_t> &Table = ConfigTables.front();
  return static_cast<uint16_t>(Table[PCH_CONFIG_POLICY_OFFSET] | Table[PCH_CONFIG_POLICY_OFFSET + 1] << 8);
}

void Platform::SetVariables(const std::vector<Variable> &Variables) {
  // The new list replaces the old one: going from {A, B} to {B} removes A. Current remembers what
  // to remove next time.
  for (const Variable &Old : Current) Workbench.RemoveVariable(Utf16(Old.Name), Old.Vendor);
  for (const Variable &V : Variables) Workbench.SetVariable(Utf16(V.Name), V.Vendor, V.Data, V.Attributes);
  Current = Variables;
}

// The memory-mapped part and the SPI controller read the same bytes; the Foundation
// finds the volumes in a host copy of them. FV_NETWORK's base comes as a PCD.
void Platform::SetUpFlash(const Scenario &S) {
  sim::Machine &M = Workbench.Machine();
  Part = &sim::InstallFlash(M, Content.Bytes);
  SpiFn = &sim::InstallSpiController(M, *Part);
  // FREG1 as the board's descriptor (or, for a bare BIOS image, its top 16 MB) sets it.
  uint32_t BiosBase = 0;
  uint32_t BiosLimit = static_cast<uint32_t>(Content.Bytes.size() - 1);
  try {
    const image_tools::FlashPart Flash = image_tools::ReadFlashPart(Content.Bytes);
    BiosBase = Flash.BiosBase;
    BiosLimit = Flash.BiosLimit;
  } catch (const image_tools::InputError &) {
    // the built platform image of a test may be any size: the whole part stays the region
  }
  // A base the scenario gives replaces the descriptor's; the limit stays.
  SpiFn->SetBiosRegion(S.SpiPart.BiosBase.value_or(BiosBase), BiosLimit);
  SpiFn->SetFault(S.SpiPart.Fault);
  SpiFn->SetBusyReads(S.SpiPart.BusyReads);
  GiveFlash();
  if (S.PcdPpi && S.FvNetworkPcd) {
    Workbench.SetPcd32(FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN, *S.FvNetworkPcd);
  }
}

void Platform::GiveFlash() {
  // Both copies change together; otherwise the mapped part and the Foundation would show different
  // flash contents.
  Part->Data() = Content.Bytes;
  Workbench.GiveFlashImage(Content.Bytes, Content.VolumeOffsets);
}

void Platform::Damage(const std::vector<scenario::Damage> &Damages) {
  // Returning first lets a call without damage pass on a ROM file, which has no built image.
  if (Damages.empty()) return;
  if (!Content.Built) throw ScenarioError("calls.damage", "damage applies to the platform image only");
  // Damage accumulates over calls, since Built keeps earlier changes. VolumeOffsets stay as they
  // were, so the Foundation is still told of a volume whose signature was spoilt.
  for (const scenario::Damage &D : Damages) ApplyDamage(*Content.Built, D);
  Content.Bytes = Content.Built->Data();
  GiveFlash();
}

// The 8042 behind the LPC/eSPI controller's keyboard decode, on the clock the PM timer
// counts: time 0 is the first access of either, when the first hot-key check begins.
void Platform::SetUpKeyboard(const scenario::Keyboard &K) {
  Kbc = &sim::AddKeyboardController(Workbench.Machine(), *ClockPart, &PchPart.Lpc());
  Kbc->SetCommandByte(K.CommandByte);
  Kbc->SetSystemFlag(K.SystemFlag);
  Kbc->SetInputDelay(K.InputDelayTicks);
  KbcInputDelay = K.InputDelayTicks;
  if (K.InputStuckAfter) Kbc->StickInput(*K.InputStuckAfter);
  SendKeys(K.Keys);
}

// Poll N of the hot-key check: halfway through the stall that begins it, counted from now.
void Platform::SendKeys(const std::vector<KeyEvent> &Keys) {
  if (Kbc == nullptr) {
    if (!Keys.empty()) throw ScenarioError("calls.keys", "the platform has no keyboard controller");
    return;
  }
  // Read once, so all events of the list share one origin.
  const uint64_t Now = ClockPart->Now();
  for (const KeyEvent &K : Keys) {
    // Poll 1 falls at tick 10740 and poll 3 at 2 * 21480 + 10740 = 53700. The reader sets exactly
    // one of Poll and AtTicks and refuses poll 0, which would wrap in the subtraction.
    const uint64_t At = K.Poll ? (*K.Poll - 1) * HOT_KEY_STALL_TICKS + HOT_KEY_STALL_TICKS / 2 : *K.AtTicks;
    Kbc->Send(Now + At, K.Bytes);
  }
}

std::optional<uint8_t> Platform::SettledCommandByte() {
  if (Kbc == nullptr) return std::nullopt;
  // Asking for the byte moves simulated time on by the input delay.
  ClockPart->Advance(KbcInputDelay);
  return Kbc->CommandByte();
}

void Platform::BeginCall(const Call &C) {
  if (C.Variables) SetVariables(*C.Variables);
  if (C.TopSwapBytes) SetTopSwap(*C.TopSwapBytes);
  Damage(C.Damages);
  SendKeys(C.Keys);
  SetFaults(C.Faults);
  sim::Machine &M = Workbench.Machine();
  M.SetAccessLimit(M.AccessCount() + AccessLimit);
}

}  // namespace scenario
