// The workbench applier: builds the simulated platform a scenario describes (machine
// model, PCH, devices, stand-in Foundation, flash image) and applies the changes of each
// call. The module is not run here (see boot.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/flash.h"
#include "sim/keyboard_controller.h"
#include "sim/pch_platform.h"
#include "sim/pm_timer.h"
#include "sim/rtc_cmos.h"
#include "sim/spi_controller.h"
#include "tools/flash_image/flash_image.h"
#include "tools/scenario/scenario.h"
#include "tools/workbench/workbench.h"

namespace scenario {

// Facts of the simulated platform that the report reads back.
constexpr sim::PciLocation SPI_BUS80 = {0, 0x80, 31, 5};
constexpr uint16_t BIOS_CONTROL = 0xDC;

// The flash part's bytes and where its firmware volumes start (the boot firmware volume
// first): the platform image, or the user's ROM file.
struct FlashContent {
  std::vector<uint8_t> Bytes;
  std::vector<uint32_t> VolumeOffsets;
  std::optional<flash_image::Image> Built;  // the platform image, which damage changes
};

// The platform image, or the ROM file named (a path relative to BaseDirectory). Throws
// ScenarioError for a file that cannot be read or is of a size the platform cannot map.
FlashContent FlashContentOf(const Scenario &S, const std::string &BaseDirectory);

class Platform {
 public:
  Platform(const Scenario &S, FlashContent Flash);
  Platform(const Platform &) = delete;
  Platform &operator=(const Platform &) = delete;

  // Applies the changes of one call (variables, top swap, keys, damage, faults) and sets
  // the machine's access limit for it. Keys are timed from this moment.
  void BeginCall(const Call &C);

  bench::Workbench &Bench() { return Workbench; }
  sim::Machine &Machine() { return Workbench.Machine(); }
  sim::PchPlatform &Pch() { return PchPart; }
  sim::KeyboardController *Keyboard() { return Kbc; }
  // The 8042's command byte once it has had the time to take the last byte written.
  std::optional<uint8_t> SettledCommandByte();
  sim::Flash &FlashPart() { return *Part; }
  sim::SpiController &Spi() { return *SpiFn; }
  sim::RtcCmos &Cmos() { return *Rtc; }
  sim::VirtualClock &Clock() { return *ClockPart; }
  sim::PmTimer &PmTimer() { return *Timer; }
  // The policy word of the PCH configuration table, when there is one.
  std::optional<uint16_t> Policy() const;
  // The two BIOS control bytes as the devices hold them; none for an absent function.
  std::pair<uint8_t, std::optional<uint8_t>> TopSwapBytes();

 private:
  void SetVariables(const std::vector<Variable> &Variables);
  void SetTopSwap(const TopSwap &T);
  void SetUpPch(const scenario::Pch &P);
  void SetUpFlash(const Scenario &S);
  void GiveFlash();
  void SetUpKeyboard(const scenario::Keyboard &K);
  void SendKeys(const std::vector<KeyEvent> &Keys);
  void Damage(const std::vector<scenario::Damage> &Damages);
  void SetFaults(const std::vector<Fault> &Faults);

  bench::Workbench Workbench;
  sim::PchPlatform PchPart{Workbench.Machine()};
  sim::VirtualClock *ClockPart = nullptr;
  sim::PmTimer *Timer = nullptr;
  sim::KeyboardController *Kbc = nullptr;
  uint64_t KbcInputDelay = 0;
  sim::Flash *Part = nullptr;
  sim::SpiController *SpiFn = nullptr;
  sim::RtcCmos *Rtc = nullptr;
  FlashContent Content;
  std::vector<std::vector<uint8_t>> ConfigTables;
  uint64_t AccessLimit = DEFAULT_ACCESS_LIMIT;
  std::vector<Variable> Current;
};

}  // namespace scenario
