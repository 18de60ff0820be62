// The platform of the fault matrix: the workbench with the PCH, the flash image of the
// platform (FV_MAIN, FV_NETWORK, FV_RECOVERY and the boot volume with the ROM layout
// file) behind the memory map and the SPI controller, the RTC, the PM timer and the
// 8042 on one virtual clock. Conditions say what is true of the boot; faults are then
// applied to the pieces; Run starts the module as the Foundation does and calls the
// service as another module would, with the access trace off (long waits) and the
// accesses counted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim/keyboard_controller.h"
#include "sim/pch_platform.h"
#include "sim/pm_timer.h"
#include "sim/spi_controller.h"
#include "tools/workbench/workbench.h"

namespace faults {

// What is true of the boot.
struct Conditions {
  bool TopSwap = false;
  bool MediaCapsule = false;
  bool CorruptNetwork = false;
  bool CorruptArea = false;  // FV_MAIN, marked for validation in the ROM layout
  bool HotKey = false;       // Ctrl+Home held as the polls begin (LastBoot absent)
};

class FaultBench {
 public:
  explicit FaultBench(const Conditions &C, const bench::WorkbenchOptions &Options = {});

  bench::Workbench Bench;
  sim::Machine &M = Bench.Machine();
  sim::PchPlatform Pch{M};
  sim::VirtualClock &Clock = M.Make<sim::VirtualClock>();
  sim::PmTimer &Timer;
  sim::KeyboardController *Kbc = nullptr;
  sim::SpiController *Spi = nullptr;

  void RemoveKeyboard();
  void RemovePchConfigTable() { PchTable = false; }
  // Moves FV_NETWORK's PCD below the memory-mapped window, where the SPI controller
  // reaches the same volume.
  void FvNetworkThroughSpi();

  struct Outcome {
    EFI_STATUS Status = 0;
    UINT32 Path = 0xFFFFFFFF;
    uint64_t Accesses = 0;
    std::vector<bench::InstallPpiCall> Installs;
    std::vector<bench::StatusCode> Codes;
    std::vector<std::string> Messages;
  };
  Outcome Run();

 private:
  std::vector<uint8_t> Table;
  bool PchTable = true;
};

// The reasons for recovery or flash update the module asks about, as bits.
constexpr unsigned REASON_HOT_KEY = 1;
constexpr unsigned REASON_CORRUPT_NETWORK = 2;
constexpr unsigned REASON_CORRUPT_AREA = 4;
constexpr unsigned REASON_TOP_SWAP = 8;
constexpr unsigned REASON_MEDIA_CAPSULE = 16;

// One fault the workbench can inject, by name, with what it does to the reasons the
// module can see: those it hides although they are true, and those it makes seen.
struct Fault {
  const char *Name;
  std::function<void(FaultBench &)> Apply;
  bool Long = false;  // waits out a poll bound of 0x4000000 reads: plain build only
  unsigned Hides = 0;
  unsigned Shows = 0;
};

const std::vector<Fault> &AllFaults();
const Fault &FaultNamed(const std::string &Name);

// The path the two condition lists give for what is true and the faults applied, from
// the reasons the module can see: recovery when one of the recovery list's is seen (the
// hot key, a corrupt FV_NETWORK or marked area, top swap), else flash update when the
// flash-update list's media capsule is, else normal.
UINT32 ModelPath(const Conditions &C, const std::vector<const Fault *> &Faults);

// The invariants every boot keeps, whatever the faults: success, a path of 0 to 2,
// accesses within the bound, and PPIs, status codes and messages that fit the path.
// Returns what broke, or an empty string.
std::string CheckInvariants(const FaultBench::Outcome &O);

// Most accesses one call may make: the fixed work, the keyboard's polls and waits, and
// the three SPI waits (before the read, after each of its at most two cycles) of the
// one volume read through the controller, each running out its bound.
constexpr uint64_t SPI_POLL_BOUND = 0x4000000;
constexpr uint64_t ACCESS_BOUND = 4'000'000 + 3 * SPI_POLL_BOUND;

}  // namespace faults
