#include "tools/boot_sim/scenario.h"

#include <memory>
#include <stdexcept>

#include "fv_integrity/fv_check.h"
#include "recovery/is_recovery.h"
#include "sim/flash.h"
#include "sim/keyboard_controller.h"
#include "sim/pch_platform.h"
#include "sim/pm_timer.h"
#include "sim/scan_codes.h"
#include "sim/spi_controller.h"
#include "tools/flash_image/platform_image.h"

namespace boot_sim {

namespace {
constexpr UINT8 MEDIA_CAPSULE_DATA[] = {0x01};
constexpr UINT8 LAST_BOOT_DATA[16] = {};
constexpr UINT32 VARIABLE_ATTRIBUTES = 0x7;  // non-volatile, boot and runtime access

// How long the 8042 takes to accept a byte written to it.
constexpr uint64_t KBC_INPUT_DELAY_US = 50;

constexpr uint32_t IDT_AREA_SIZE = 0x108;  // the services cell, then 32 empty gates
constexpr uint32_t HOB_AREA_SIZE = 0x10000;

// The machine, its PCH and a started Foundation whose services sit below the IDT.
class Platform {
 public:
  explicit Platform(const Scenario &S) {
    FOUNDATION_CONFIG Config = {};
    Config.HobArea = HobArea.get();
    Config.HobAreaSize = HOB_AREA_SIZE;
    Config.InstallVariablePpi = TRUE;
    Config.InstallPcdPpi = TRUE;
    const UINTN Idt = FoundationStart(State.get(), &Config, IdtArea.get(), IDT_AREA_SIZE);
    if (Idt == 0) throw std::runtime_error("boot_sim: the Foundation did not start");
    M.SetIdtBase(static_cast<uint32_t>(Idt));

    const uint8_t BiosControl = S.TopSwap ? BIOS_CONTROL_TOP_SWAP : 0;
    Pch.Lpc().Set8(BIOS_CONTROL, BiosControl);
    Pch.Function(SPI_BUS80).Set8(BIOS_CONTROL, BiosControl);
    if (!S.NoLastBoot) Variables.push_back(LastBoot);
    if (S.MediaCapsule) Variables.push_back(MediaCapsule);
    FoundationSetVariables(State.get(), Variables.data(), static_cast<UINT32>(Variables.size()));
    GiveFlash(S);
    GiveKeyboard(S);
  }

  sim::Machine &Machine() { return M; }
  // Once the controller has had the time to take the last byte written to it.
  uint8_t KeyboardCommandByte() {
    Clock->Advance(sim::VirtualClock::Microseconds(KBC_INPUT_DELAY_US));
    return Kbc->CommandByte();
  }
  FOUNDATION_STATE *Foundation() { return State.get(); }
  const EFI_PEI_SERVICES **PeiServices() { return FoundationPeiServices(State.get()); }

 private:
  // The platform's flash: memory-mapped with the SPI controller at 00:1f.5 reading the
  // same bytes, its volumes handed to the Foundation (from a host copy), and the
  // FV_NETWORK base as a PCD.
  void GiveFlash(const Scenario &S) {
    const flash_image::Image Image =
        flash_image::PlatformImage({.FvNetwork = S.CorruptNetwork, .MainVolume = S.CorruptArea});
    sim::InstallSpiController(M, sim::InstallFlash(M, Image.Data()));
    FlashCopy = Image.Data();
    for (uint32_t Offset : Image.VolumeOffsets()) {
      Volumes.push_back({FlashCopy.data() + Offset, static_cast<UINT32>(FlashCopy.size() - Offset)});
    }
    FoundationSetVolumes(State.get(), Volumes.data(), static_cast<UINT32>(Volumes.size()));
    FoundationSetPcds(State.get(), &FvNetworkPcd, 1);
  }

  // The 8042 behind the LPC/eSPI controller's keyboard decode and the PM timer, on one
  // virtual clock that only their accesses move: time 0 is when the hot-key check begins.
  // The controller takes each byte written to it after a while, as a real one does.
  // A held Ctrl+Home arrives as Ctrl, then the cursor-block Home, in the first poll.
  void GiveKeyboard(const Scenario &S) {
    Clock = &M.Make<sim::VirtualClock>();
    sim::AddPmTimer(M, *Clock);
    Kbc = &sim::AddKeyboardController(M, *Clock, &Pch.Lpc());
    Kbc->SetInputDelay(sim::VirtualClock::Microseconds(KBC_INPUT_DELAY_US));
    if (S.HotKey) {
      Kbc->Send(sim::VirtualClock::Microseconds(1000), {sim::set2::CTRL});
      Kbc->Send(sim::VirtualClock::Microseconds(2000),
                {sim::set2::EXTENDED, sim::set2::KEYPAD_HOME});
    }
  }

  sim::Machine M;
  sim::VirtualClock *Clock = nullptr;
  sim::KeyboardController *Kbc = nullptr;
  sim::ScopedMachine Installed{M};
  sim::PchPlatform Pch{M};
  std::unique_ptr<FOUNDATION_STATE> State = std::make_unique<FOUNDATION_STATE>();
  std::unique_ptr<uint8_t[]> IdtArea = std::make_unique<uint8_t[]>(IDT_AREA_SIZE);
  std::unique_ptr<uint64_t[]> HobArea = std::make_unique<uint64_t[]>(HOB_AREA_SIZE / 8);
  const FOUNDATION_VARIABLE MediaCapsule = {MEDIA_CAPSULE_NAME, MEDIA_CAPSULE_VENDOR,
                                            VARIABLE_ATTRIBUTES, MEDIA_CAPSULE_DATA,
                                            sizeof(MEDIA_CAPSULE_DATA)};
  const FOUNDATION_VARIABLE LastBoot = {LAST_BOOT_NAME, LAST_BOOT_VENDOR, VARIABLE_ATTRIBUTES,
                                        LAST_BOOT_DATA, sizeof(LAST_BOOT_DATA)};
  std::vector<FOUNDATION_VARIABLE> Variables;
  std::vector<uint8_t> FlashCopy;
  std::vector<FOUNDATION_VOLUME> Volumes;
  const FOUNDATION_PCD32 FvNetworkPcd = {FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN,
                                         flash_image::PLATFORM_FV_NETWORK};
};

std::vector<FOUNDATION_CALL_RECORD> RecordsOf(const FOUNDATION_STATE *State) {
  return {State->Records, State->Records + State->RecordCount};
}
}  // namespace

Boot RunBoot(const Scenario &S) {
  Platform P(S);
  Boot Result;
  Result.EntryStatus = ModuleEntry(nullptr, P.PeiServices());

  // Another module's view: find the PPI by its GUID, call through its interface.
  const EFI_PEI_SERVICES **Services = P.PeiServices();
  VOID *Interface = nullptr;
  Result.PpiLocated =
      !EFI_ERROR((*Services)->LocatePpi(Services, &IS_RECOVERY_PPI_GUID, 0, nullptr, &Interface));
  if (Result.PpiLocated) {
    P.Machine().ClearTrace();
    FoundationClearRecords(P.Foundation());
    const auto *Ppi = static_cast<const IS_RECOVERY_PPI *>(Interface);
    Result.ServiceStatus = Ppi->IsRecovery(Services, &Result.BootPath);
    Result.ServiceTrace = P.Machine().Trace();
    Result.ServiceCalls = RecordsOf(P.Foundation());
  }
  Result.Messages = P.Machine().Messages();
  Result.KeyboardCommandByte = P.KeyboardCommandByte();
  return Result;
}

}  // namespace boot_sim
