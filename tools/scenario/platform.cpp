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

namespace scenario {

namespace {
constexpr uint32_t ROM_LAYOUT_TABLE_IN_FILE = 44;  // the "ROML" table's place in its file
constexpr uint64_t HOT_KEY_STALL_TICKS = 21480;
constexpr uint8_t PCH_LOCATION_FILLER[] = {0xAA, 0x55};

struct NamedVolume {
  const char *Name;
  uint32_t Address;
};
constexpr NamedVolume PLATFORM_VOLUMES[] = {
    {"FV_MAIN", flash_image::PLATFORM_FV_MAIN},
    {"FV_NETWORK", flash_image::PLATFORM_FV_NETWORK},
    {"FV_RECOVERY", flash_image::PLATFORM_FV_RECOVERY},
    {"BFV", flash_image::PLATFORM_BFV},
};

// Index of a named volume of the platform image.
size_t VolumeIndex(const flash_image::Image &Image, const std::string &Name) {
  for (const NamedVolume &V : PLATFORM_VOLUMES) {
    if (Name != V.Name) continue;
    const auto &Offsets = Image.VolumeOffsets();
    for (size_t I = 0; I < Offsets.size(); I++) {
      if (Offsets[I] == V.Address - flash_image::PLATFORM_FLASH_BASE) return I;
    }
  }
  throw ScenarioError("flash.damage", "no volume " + Name + " in the platform image");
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

void ApplyDamage(flash_image::Image &Image, const Damage &D) {
  switch (D.What) {
    case Damage::Kind::Signature:
      Image.CorruptSignature(VolumeIndex(Image, D.Volume));
      break;
    case Damage::Kind::Patch:
      Image.PatchVolume(VolumeIndex(Image, D.Volume), D.Offset, D.Bytes);
      break;
    case Damage::Kind::RomLayoutSignature: {
      const auto File = Image.FileOffset(VolumeIndex(Image, "BFV"), ROM_LAYOUT_FILE_GUID);
      if (!File) throw ScenarioError("flash.damage", "the boot volume holds no ROM layout file");
      Image.Place(*File + ROM_LAYOUT_TABLE_IN_FILE, {'R', 'O', 'M', '?'});
      break;
    }
  }
}

std::u16string Utf16(const std::string &Ascii) { return std::u16string(Ascii.begin(), Ascii.end()); }
}  // namespace

FlashContent FlashContentOf(const Scenario &S, const std::string &BaseDirectory) {
  if (S.FlashPart.RomFile) {
    std::filesystem::path Path(*S.FlashPart.RomFile);
    if (Path.is_relative() && !BaseDirectory.empty()) Path = std::filesystem::path(BaseDirectory) / Path;
    return ReadRomFile(Path.string());
  }
  flash_image::Image Image = flash_image::PlatformImage();
  for (const Damage &D : S.FlashPart.Damages) ApplyDamage(Image, D);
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
  for (const Fault &F : S.FoundationPart.Faults) Workbench.FailService(F.Service, F.Status, F.Call);
}

void Platform::SetUpPch(const scenario::Pch &P) {
  PchPart.Series(P.Series).HostVariant(P.HostVariant).HideP2sb(P.P2sbHidden);
  if (P.SecondBus) PchPart.SecondBus(*P.SecondBus);
  if (P.Location) {
    Workbench.AddGuidHob(PCH_LOCATION_HOB_GUID, {P.Location->Segment, P.Location->Bus,
                                                 PCH_LOCATION_FILLER[0], PCH_LOCATION_FILLER[1]});
  }
  if (P.ConfigTable) {
    ConfigTable.assign(PCH_CONFIG_POLICY_OFFSET + sizeof(uint16_t), 0);
    ConfigTable[PCH_CONFIG_POLICY_OFFSET] = static_cast<uint8_t>(P.ConfigTable->Policy);
    ConfigTable[PCH_CONFIG_POLICY_OFFSET + 1] = static_cast<uint8_t>(P.ConfigTable->Policy >> 8);
    // The HOB's data: the key, then the table's address.
    const UINT32 Hob[2] = {P.ConfigTable->Key,
                           static_cast<UINT32>(reinterpret_cast<UINTN>(ConfigTable.data()))};
    Workbench.AddGuidHobOf(PCH_CONFIG_HOB_GUID, Hob);
  }
}

void Platform::SetTopSwap(const TopSwap &T) {
  PchPart.Lpc().Set8(BIOS_CONTROL, T.Bus0);
  if (T.Bus80) {
    PchPart.Function(SPI_BUS80).Set8(BIOS_CONTROL, *T.Bus80);
  } else {
    Workbench.Machine().Pci().Detach(SPI_BUS80);
  }
}

std::pair<uint8_t, std::optional<uint8_t>> Platform::TopSwapBytes() {
  std::optional<uint8_t> Bus80;
  if (const sim::PciFunction *Fn = Workbench.Machine().Pci().Find(SPI_BUS80)) Bus80 = Fn->Get8(BIOS_CONTROL);
  return {PchPart.Lpc().Get8(BIOS_CONTROL), Bus80};
}

std::optional<uint16_t> Platform::Policy() const {
  if (ConfigTable.empty()) return std::nullopt;
  return static_cast<uint16_t>(ConfigTable[PCH_CONFIG_POLICY_OFFSET] |
                               ConfigTable[PCH_CONFIG_POLICY_OFFSET + 1] << 8);
}

void Platform::SetVariables(const std::vector<Variable> &Variables) {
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
  try {
    const image_tools::FlashPart Flash = image_tools::ReadFlashPart(Content.Bytes);
    SpiFn->SetBiosRegion(Flash.BiosBase, Flash.BiosLimit);
  } catch (const image_tools::InputError &) {
    // the built platform image of a test may be any size: the whole part stays the region
  }
  SpiFn->SetFault(S.SpiPart.Fault);
  SpiFn->SetBusyReads(S.SpiPart.BusyReads);
  GiveFlash();
  if (S.PcdPpi && S.FvNetworkPcd) {
    Workbench.SetPcd32(FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN, *S.FvNetworkPcd);
  }
}

void Platform::GiveFlash() {
  Part->Data() = Content.Bytes;
  Workbench.GiveFlashImage(Content.Bytes, Content.VolumeOffsets);
}

void Platform::Damage(const std::vector<scenario::Damage> &Damages) {
  if (Damages.empty()) return;
  if (!Content.Built) throw ScenarioError("calls.damage", "damage applies to the platform image only");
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
  const uint64_t Now = ClockPart->Now();
  for (const KeyEvent &K : Keys) {
    const uint64_t At = K.Poll ? (*K.Poll - 1) * HOT_KEY_STALL_TICKS + HOT_KEY_STALL_TICKS / 2 : *K.AtTicks;
    Kbc->Send(Now + At, K.Bytes);
  }
}

std::optional<uint8_t> Platform::SettledCommandByte() {
  if (Kbc == nullptr) return std::nullopt;
  ClockPart->Advance(KbcInputDelay);
  return Kbc->CommandByte();
}

void Platform::BeginCall(const Call &C) {
  if (C.Variables) SetVariables(*C.Variables);
  if (C.TopSwapBytes) SetTopSwap(*C.TopSwapBytes);
  Damage(C.Damages);
  SendKeys(C.Keys);
  for (const Fault &F : C.Faults) Workbench.FailService(F.Service, F.Status, F.Call);
  sim::Machine &M = Workbench.Machine();
  M.SetAccessLimit(M.AccessCount() + ACCESSES_PER_CALL);
}

}  // namespace scenario
