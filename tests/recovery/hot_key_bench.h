// The platform the recovery hot-key check runs on: the workbench with the default PCH
// (keyboard decode off), a PM timer and an 8042 on the virtual clock (either may be
// left out; without the timer its port is one nothing answers), the controller's
// ports reaching it only while the LPC/eSPI controller decodes them. LastBoot and the
// PCH configuration table (keyed to the DID 0xFFFF of a PCH with no location HOB) are
// set per test. The clock may not run past one second: a wait that never ends fails.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "pch/config_table.h"
#include "sim/keyboard_controller.h"
#include "sim/pch_platform.h"
#include "sim/pm_timer.h"
#include "sim/scan_codes.h"
#include "tools/workbench/workbench.h"
#include "tests/support/shared_guids.h"

namespace hot_key {

constexpr uint16_t PM_TIMER_PORT = 0x1808;
constexpr uint64_t STALL_TICKS = 21480;
constexpr uint32_t POLLS = 15;
constexpr uint16_t POLICY_POLL_ALWAYS = 0x4000;

// A virtual time well inside poll N (1 to 15): between the stalls that end polls N - 1
// and N, however long the programming before the first took.
constexpr uint64_t DuringPoll(unsigned N) { return (N - 1) * STALL_TICKS + STALL_TICKS / 2; }

// A port nothing answers: it reads all ones, and takes a bus access like any other, so
// the controller's log shows the time the module spent reading it.
class UnclaimedPort : public sim::Device {
 public:
  explicit UnclaimedPort(sim::VirtualClock &Clock) : Clock(Clock) {}
  uint32_t Read(uint32_t, unsigned Width) override {
    Clock.Tick();
    return sim::AllOnes(Width);
  }
  void Write(uint32_t, unsigned, uint32_t) override { Clock.Tick(); }

 private:
  sim::VirtualClock &Clock;
};

class HotKeyBench {
 public:
  explicit HotKeyBench(bool WithController = true, bool WithTimer = true) {
    Clock.SetLimit(sim::VirtualClock::HZ);
    if (WithTimer) {
      Timer = &sim::AddPmTimer(M, Clock);
    } else {
      M.MapPorts(PM_TIMER_PORT, 4, M.Make<UnclaimedPort>(Clock));
    }
    if (WithController) Kbc = &sim::AddKeyboardController(M, Clock, &Pch.Lpc());
  }

  // LastBoot with Size bytes of data; none removes it.
  void SetLastBoot(std::optional<size_t> Size) {
    if (Size) {
      Bench.SetVariable(LAST_BOOT_NAME, LAST_BOOT_VENDOR, std::vector<uint8_t>(*Size, 0x4C));
    } else {
      Bench.RemoveVariable(LAST_BOOT_NAME, LAST_BOOT_VENDOR);
    }
  }
  // A PCH configuration table holding Policy at its policy word.
  void SetPolicy(uint16_t Policy) {
    Table[PCH_CONFIG_POLICY_OFFSET] = static_cast<uint8_t>(Policy);
    Table[PCH_CONFIG_POLICY_OFFSET + 1] = static_cast<uint8_t>(Policy >> 8);
    const UINT32 Hob[2] = {0xFFFF, static_cast<UINT32>(reinterpret_cast<UINTN>(Table.data()))};
    Bench.AddGuidHobOf(PCH_CONFIG_HOB_GUID, Hob);
  }
  // The keyboard sends the set-2 Bytes during poll N.
  void SendDuringPoll(unsigned N, const std::vector<uint8_t> &Bytes) {
    Kbc->Send(DuringPoll(N), Bytes);
  }

  bench::Workbench Bench;
  sim::Machine &M = Bench.Machine();
  sim::PchPlatform Pch{M};
  sim::VirtualClock &Clock = M.Make<sim::VirtualClock>();
  sim::PmTimer *Timer = nullptr;  // none: port 0x1808 reads all ones
  sim::KeyboardController *Kbc = nullptr;
  std::vector<uint8_t> Table = std::vector<uint8_t>(PCH_CONFIG_POLICY_OFFSET + 2, 0);
};

}  // namespace hot_key
