// One simulated boot of a scenario: the platform built, the entry lines logged, the
// module started as the Foundation starts it, and the IsRecovery PPI located and called
// as another module would, once per call of the scenario. The result keeps what the
// module answered and what the Foundation and the devices logged, call by call.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "foundation/call_records.h"
#include "sim/flash.h"
#include "sim/keyboard_controller.h"
#include "sim/machine.h"
#include "tools/scenario/platform.h"
#include "tools/scenario/scenario.h"

namespace scenario {

using CmosBank = std::array<uint8_t, 256>;

struct CallResult {
  EFI_STATUS Status = EFI_SUCCESS;
  UINT32 BootPath = 0xFFFFFFFF;  // as the caller left it when the call did not return
  std::optional<std::string> Error;  // why the call did not return
  std::vector<std::string> Messages;
  std::vector<FOUNDATION_CALL_RECORD> Records;  // Foundation calls, in order
  bool RecordsLost = false;
  // Device logs of this call.
  bool KeyboardPresent = false;
  std::vector<sim::KeyboardController::HostAccess> KeyboardAccesses;
  std::optional<uint8_t> KeyboardCommandByte;  // after the call
  uint64_t PmTimerReads = 0;
  uint64_t Ticks = 0;  // virtual time the call took on the device clock
  std::vector<sim::Flash::MappedRead> FlashReads;
  uint32_t SpiCycles = 0;
  uint32_t SpiStatus = 0;
  uint8_t TopSwapBus0 = 0;
  std::optional<uint8_t> TopSwapBus80;
  std::optional<uint16_t> Policy;  // of the PCH configuration table, when there is one
  CmosBank CmosBefore{};
  CmosBank CmosAfter{};
  std::vector<sim::Access> Trace;  // when asked for
};

struct BootResult {
  std::vector<std::string> EntryLines;  // messages of the entry lines, before the module
  EFI_STATUS EntryStatus = EFI_SUCCESS;
  std::optional<std::string> EntryError;
  bool PpiLocated = false;
  std::vector<std::string> EntryMessages;
  std::vector<FOUNDATION_CALL_RECORD> EntryRecords;
  std::vector<sim::Access> EntryTrace;  // of the entry lines and ModuleEntry, when asked for
  CmosBank CmosBefore{};
  CmosBank CmosAfterEntry{};
  std::vector<CallResult> Calls;
};

// Runs S on a platform built from it with Flash. Trace keeps every hardware access of
// each call (slow for long polls).
BootResult RunBoot(const Scenario &S, FlashContent Flash, bool Trace = false);

}  // namespace scenario
