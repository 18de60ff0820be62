#include "tests/faults/fault_bench.h"

#include <algorithm>
#include <stdexcept>

#include "fv_integrity/fv_check.h"
#include "pch/config_table.h"
#include "recovery/is_recovery.h"
#include "recovery/is_recovery_ppi.h"
#include "sim/flash.h"
#include "sim/rtc_cmos.h"
#include "sim/scan_codes.h"
#include "tests/support/shared_guids.h"
#include "tools/flash_image/platform_image.h"

namespace faults {

namespace {
constexpr sim::PciLocation SPI_BUS80 = {0, 0x80, 31, 5};
constexpr uint16_t BIOS_CONTROL = 0xDC;
constexpr uint8_t BIOS_CONTROL_TOP_SWAP = 0x10;
// The 8042 takes each byte written to it after 50 us, as a real one does.
constexpr uint64_t KBC_INPUT_DELAY_US = 50;
// With the BIOS region at linear 0, a base of 0xF7000000 plus FV_NETWORK's flash offset
// is read through the controller at (base + 0x1000028) mod 2^27 = that offset + 0x28:
// the same volume's Signature field.
constexpr UINT32 FV_NETWORK_BELOW_WINDOW =
    0xF7000000 + (flash_image::PLATFORM_FV_NETWORK - flash_image::PLATFORM_FLASH_BASE);

// Far beyond the 15 keyboard polls of about 6 ms each and the 10 ms input-buffer waits.
constexpr uint64_t CLOCK_LIMIT_SECONDS = 10;

constexpr EFI_STATUS_CODE_VALUE RECOVERY_PROGRESS_CODE = 0x03031004;
}  // namespace

// Each condition sets up one input of the decision. M and Clock must be constructed before Timer,
// whose initializer uses them.
FaultBench::FaultBench(const Conditions &C, const bench::WorkbenchOptions &Options)
    : Bench(Options), Timer(sim::AddPmTimer(M, Clock)),
      Table(PCH_CONFIG_POLICY_OFFSET + 2, 0) {
  M.SetTracing(false);
  // A wait on the 8042 or the PM timer that never ends stops the boot with an error.
  Clock.SetLimit(CLOCK_LIMIT_SECONDS * sim::VirtualClock::HZ);
  sim::AddRtcCmos(M).SetTime(12, 24, 5, 30);
  const uint8_t BiosControl = C.TopSwap ? BIOS_CONTROL_TOP_SWAP : 0;
  // Both PCI functions get the same value, so the top swap condition looks the same whichever of
  // them is read.
  Pch.Lpc().Set8(BIOS_CONTROL, BiosControl);
  Pch.Function(SPI_BUS80).Set8(BIOS_CONTROL, BiosControl);
  // A readable LastBoot keeps the keyboard out of the decision, so the variable is left out when
  // the hot key is to count.
  if (!C.HotKey) Bench.SetVariable(LAST_BOOT_NAME, LAST_BOOT_VENDOR, std::vector<uint8_t>(16, 0));
  if (C.MediaCapsule) Bench.SetVariable(MEDIA_CAPSULE_NAME, MEDIA_CAPSULE_VENDOR, {0x01});

  const flash_image::Image Image =
      flash_image::PlatformImage({.FvNetwork = C.CorruptNetwork, .MainVolume = C.CorruptArea});
  Bench.GiveFlashImage(Image);
  // The controller sits on a flash holding the same image as the workbench, so a volume damaged by
  // the conditions is damaged by either route.
  Spi = &sim::InstallSpiController(M, sim::InstallFlash(M, Image.Data()));
  Bench.SetPcd32(FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN, flash_image::PLATFORM_FV_NETWORK);

  Kbc = &sim::AddKeyboardController(M, Clock, &Pch.Lpc());
  Kbc->SetInputDelay(sim::VirtualClock::Microseconds(KBC_INPUT_DELAY_US));
  if (C.HotKey) {
    // Ctrl goes down 1 ms before Home and no release code follows, so the chord is complete from 2
    // ms on.
    Kbc->Send(sim::VirtualClock::Microseconds(1000), {sim::set2::CTRL});
    Kbc->Send(sim::VirtualClock::Microseconds(2000), {sim::set2::EXTENDED, sim::set2::KEYPAD_HOME});
  }
}

// Its ports then reach nothing and read all ones, as on a board without an 8042.
void FaultBench::RemoveKeyboard() { Kbc->SetDecodeGate([] { return false; }); }

// Moves the FV_NETWORK check from the memory-mapped window to the SPI controller. For a volume at
// flash offset 0, 0xF7000000 + 0x1000028 = 0xF8000028, which leaves 0x28 modulo 2^27: still that
// volume's Signature.
void FaultBench::FvNetworkThroughSpi() {
  Bench.SetPcd32(FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN, FV_NETWORK_BELOW_WINDOW);
}

// Calls the module twice, first its entry point and then the service, and reports on the second
// call: what the entry left behind is cleared, and accesses are counted from after it.
FaultBench::Outcome FaultBench::Run() {
  if (PchTable) {
    // The HOB carries the address of Table, not its content, so Table must keep its storage until
    // IsRecovery has returned.
    const UINT32 Hob[2] = {0xFFFF, static_cast<UINT32>(reinterpret_cast<UINTN>(Table.data()))};
    Bench.AddGuidHobOf(PCH_CONFIG_HOB_GUID, Hob);
  }
  Outcome O;
  const EFI_PEI_SERVICES **Services = Bench.PeiServices();
  ModuleEntry(nullptr, Services);
  Bench.ClearCalls();
  M.ClearMessages();
  const uint64_t Before = M.AccessCount();
  // The service as another module finds it; should a fault have kept the PPI out of
  // the database, the module's own interface.
  VOID *Interface = nullptr;
  const IS_RECOVERY_PPI *Ppi = &IsRecoveryPpi;
  // Two kinds of fault lead to the fallback: a failing InstallPpi can leave the PPI missing, and a
  // failing LocatePpi returns an error although it is there.
  if (Bench.HasPpi(IS_RECOVERY_PPI_GUID) &&
      !EFI_ERROR((*Services)->LocatePpi(Services, &IS_RECOVERY_PPI_GUID, 0, nullptr, &Interface))) {
    Ppi = static_cast<const IS_RECOVERY_PPI *>(Interface);
  }
  // Clears again after the lookup, so that the calls reported are those of IsRecovery alone.
  Bench.ClearCalls();
  O.Status = Ppi->IsRecovery(Services, &O.Path);
  O.Accesses = M.AccessCount() - Before;
  O.Installs = Bench.InstallPpiCalls();
  O.Codes = Bench.StatusCodes();
  O.Messages = M.Messages();
  return O;
}

const std::vector<Fault> &AllFaults() {
  static const std::vector<Fault> Faults = [] {
    std::vector<Fault> F;
    // A service that fails, whatever its status, hides the reasons that need it: the
    // variable and PCD PPIs are located (the hot key's LastBoot, the media capsule,
    // FV_NETWORK's base); the ROM area list needs the boot volume, its layout file and
    // the HOB list to find or build it in; the media capsule is a variable read.
    struct Service {
      const char *Name;
      FOUNDATION_SERVICE Id;
      unsigned Hides;
    };
    static const Service SERVICES[] = {
        {"LocatePpi", FoundationLocatePpi, REASON_HOT_KEY | REASON_CORRUPT_NETWORK | REASON_MEDIA_CAPSULE},
        {"InstallPpi", FoundationInstallPpi, 0},
        {"ReportStatusCode", FoundationReportStatusCode, 0},
        {"GetHobList", FoundationGetHobList, REASON_CORRUPT_AREA},
        {"CreateHob", FoundationCreateHob, REASON_CORRUPT_AREA},
        {"FfsFindNextVolume", FoundationFfsFindNextVolume, REASON_CORRUPT_AREA},
        {"FfsFindFileByName", FoundationFfsFindFileByName, REASON_CORRUPT_AREA},
        {"GetVariable", FoundationGetVariable, REASON_MEDIA_CAPSULE},
    };
    struct Status {
      const char *Name;
      EFI_STATUS Value;
    };
    static const Status STATUSES[] = {{"NotFound", EFI_NOT_FOUND},
                                      {"DeviceError", EFI_DEVICE_ERROR},
                                      {"OutOfResources", EFI_OUT_OF_RESOURCES},
                                      {"InvalidParameter", EFI_INVALID_PARAMETER}};
    static std::vector<std::string> Names;  // the table's names live as long as it does
    Names.reserve(std::size(SERVICES) * std::size(STATUSES));
    for (const Service &S : SERVICES) {
      for (const Status &St : STATUSES) {
        Names.push_back(std::string(S.Name) + "Fails" + St.Name);
        const FOUNDATION_SERVICE Id = S.Id;
        const EFI_STATUS Value = St.Value;
        F.push_back({Names.back().c_str(), [Id, Value](FaultBench &B) { B.Bench.FailService(Id, Value); },
                     false, S.Hides});
      }
    }
    // The hot key goes unseen without an 8042, with one too slow for the keys that come
    // early, or with one that stops taking bytes before translation is on (the set-2
    // codes then never read as Ctrl and Home). A failing SPI read makes FV_NETWORK
    // corrupt when it lies below the window.
    constexpr unsigned KEY = REASON_HOT_KEY;
    const std::vector<Fault> Devices = {
        {"NoVariablePpi", [](FaultBench &B) { B.Bench.OmitVariablePpi(); }, false,
         REASON_HOT_KEY | REASON_MEDIA_CAPSULE},
        {"NoPcdPpi", [](FaultBench &B) { B.Bench.OmitPcdPpi(); }, false, REASON_CORRUPT_NETWORK},
        {"NoPchConfigTable", [](FaultBench &B) { B.RemovePchConfigTable(); }},
        {"NoKeyboardController", [](FaultBench &B) { B.RemoveKeyboard(); }, false, KEY},
        {"KeyboardSlow", [](FaultBench &B) { B.Kbc->SetInputDelay(sim::VirtualClock::Microseconds(5000)); },
         false, KEY},
        {"KeyboardInputStuck", [](FaultBench &B) { B.Kbc->StickInput(0); }, false, KEY},
        {"KeyboardInputStuckAfterOne", [](FaultBench &B) { B.Kbc->StickInput(1); }, false, KEY},
        {"KeysLate", [](FaultBench &B) {
           B.Kbc->Send(sim::VirtualClock::Microseconds(400000), {sim::set2::CTRL});
         }},
        {"PmTimerStopped", [](FaultBench &B) { B.Timer.Stop(0x123456); }},
        {"PmTimerStopsMidway", [](FaultBench &B) { B.Timer.StopAfter(40); }},
        {"PmTimerWraps", [](FaultBench &B) { B.Timer.SetCount(0xFFFF00); }},
        {"PmTimer32Wraps", [](FaultBench &B) {
           B.Timer.SetWidth(32);
           B.Timer.SetCount(0xFFFFFF00);
         }},
        {"P2sbHidden", [](FaultBench &B) { B.Pch.HideP2sb(true); }},
        {"P2sbStuckBusy", [](FaultBench &B) { B.Pch.P2sb().SetBusy(0, true); }},
        {"P2sbSlow", [](FaultBench &B) { B.Pch.P2sb().SetBusy(200); }},
        {"SpiCycleError", [](FaultBench &B) {
           B.FvNetworkThroughSpi();
           B.Spi->SetFault(sim::SpiFault::CycleError);
         }, false, 0, REASON_CORRUPT_NETWORK},
        {"SpiSlow", [](FaultBench &B) {
           B.FvNetworkThroughSpi();
           B.Spi->SetBusyReads(1000);
           B.Spi->HoldBusy(5000);
         }},
        {"SpiNeverCompletes", [](FaultBench &B) {
           B.FvNetworkThroughSpi();
           B.Spi->SetFault(sim::SpiFault::NeverCompletes);
         }, true, 0, REASON_CORRUPT_NETWORK},
    };
    F.insert(F.end(), Devices.begin(), Devices.end());
    return F;
  }();
  return Faults;
}

// Throws on an unknown name, so a misspelt one cannot pass for a run without a fault.
const Fault &FaultNamed(const std::string &Name) {
  for (const Fault &F : AllFaults()) {
    if (Name == F.Name) return F;
  }
  throw std::invalid_argument("no fault named " + Name);
}

UINT32 ModelPath(const Conditions &C, const std::vector<const Fault *> &Faults) {
  unsigned Seen = (C.HotKey ? REASON_HOT_KEY : 0) | (C.CorruptNetwork ? REASON_CORRUPT_NETWORK : 0) |
                  (C.CorruptArea ? REASON_CORRUPT_AREA : 0) | (C.TopSwap ? REASON_TOP_SWAP : 0) |
                  (C.MediaCapsule ? REASON_MEDIA_CAPSULE : 0);
  unsigned Hidden = 0;
  for (const Fault *F : Faults) {
    Seen |= F->Shows;
    Hidden |= F->Hides;
  }
  Seen &= ~Hidden;
  if ((Seen & (REASON_HOT_KEY | REASON_CORRUPT_NETWORK | REASON_CORRUPT_AREA | REASON_TOP_SWAP)) != 0) {
    return BOOT_PATH_RECOVERY;
  }
  return (Seen & REASON_MEDIA_CAPSULE) != 0 ? BOOT_PATH_FLASH_UPDATE : BOOT_PATH_NORMAL;
}

// Answers the first broken rule as text, or an empty string when all of them hold. The rules ask
// for consistency, not for a certain path: a fault may change the decision, but the PPIs, status
// codes and messages must fit whichever path was answered.
std::string CheckInvariants(const FaultBench::Outcome &O) {
  if (O.Status != EFI_SUCCESS) return "IsRecovery did not answer EFI_SUCCESS";
  if (O.Path > BOOT_PATH_FLASH_UPDATE) return "path " + std::to_string(O.Path);
  if (O.Accesses > ACCESS_BOUND) return std::to_string(O.Accesses) + " accesses, beyond the bound";
  // The GUIDs of all calls are joined in order, so two PPIs may come in one call or in two, but a
  // swapped order, a duplicate or an extra one fails. On a path other than recovery or flash
  // update, Wanted stays empty and nothing may be installed.
  std::vector<EFI_GUID> Installed;
  for (const bench::InstallPpiCall &Call : O.Installs) {
    Installed.insert(Installed.end(), Call.Guids.begin(), Call.Guids.end());
  }
  std::vector<EFI_GUID> Wanted;
  if (O.Path == BOOT_PATH_RECOVERY) Wanted = {EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID};
  if (O.Path == BOOT_PATH_FLASH_UPDATE) Wanted = {FLASH_UPDATE_SIGNAL1_PPI_GUID, FLASH_UPDATE_SIGNAL2_PPI_GUID};
  if (Installed != Wanted) return "PPIs installed do not fit the path";
  const size_t Codes = O.Path == BOOT_PATH_RECOVERY ? 1 : 0;
  if (O.Codes.size() != Codes) return std::to_string(O.Codes.size()) + " status codes";
  // The size check above guarantees that Codes[0] exists when Codes is 1.
  if (Codes == 1 && O.Codes[0].Value != RECOVERY_PROGRESS_CODE) return "not the recovery progress code";
  // Counts messages equal to the whole text, line ending included, so a message logged twice fails
  // as one left out does.
  auto Said = [&](const char *Text) {
    return std::count(O.Messages.begin(), O.Messages.end(), std::string(Text));
  };
  if (Said("Switch to recovery mode\r\n") != (O.Path == BOOT_PATH_RECOVERY ? 1 : 0)) {
    return "recovery message does not fit the path";
  }
  if (Said("Switch to flash update mode\r\n") != (O.Path == BOOT_PATH_FLASH_UPDATE ? 1 : 0)) {
    return "flash update message does not fit the path";
  }
  return "";
}

}  // namespace faults
