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
#include "sim/spi_controller.h"
#include "sim/trace_names.h"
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
  // The call's timeline (sim/timeline.h): accesses, Foundation calls (by their place in
  // Records), the module's observation points and messages (by their place in Messages),
  // times counted from the start of the call.
  std::vector<sim::Event> Events;
  uint64_t EventsDropped = 0;
  sim::AccessNames Names;  // of the platform the call ran on
  bool Traced = false;     // the report shows the timeline
  std::vector<sim::Access> Trace;  // every hardware access, when traced
  // Device logs of this call: what the module read, as the devices served it.
  bool KeyboardPresent = false;
  std::vector<sim::KeyboardController::HostAccess> KeyboardAccesses;
  std::optional<uint8_t> KeyboardCommandByte;  // after the call
  std::vector<sim::Flash::MappedRead> FlashReads;
  std::vector<sim::SpiController::Cycle> SpiCycles;
  uint32_t FlashSize = 0;  // of the part the cycles read
  // The keys of the PCH configuration HOBs the HOB list held, in list order.
  std::vector<uint32_t> PchConfigKeys;
  CmosBank CmosBefore{};
  CmosBank CmosAfter{};
};

struct BootResult {
  std::vector<std::string> EntryLines;  // messages of the entry lines, before the module
  EFI_STATUS EntryStatus = EFI_SUCCESS;
  std::optional<std::string> EntryError;
  bool PpiLocated = false;
  std::vector<std::string> EntryMessages;
  std::vector<FOUNDATION_CALL_RECORD> EntryRecords;
  std::vector<sim::Access> EntryTrace;  // of the entry lines and ModuleEntry, when asked for
  // The timeline of the entry lines and ModuleEntry, as a call's (messages by their place
  // in EntryLines, then EntryMessages; Foundation calls by their place in EntryRecords).
  std::vector<sim::Event> EntryEvents;
  uint64_t EntryEventsDropped = 0;
  sim::AccessNames Names;
  bool Traced = false;
  CmosBank CmosBefore{};
  CmosBank CmosAfterEntry{};
  std::vector<CallResult> Calls;
};

// Runs S on a platform built from it with Flash. Trace: the report shows each call's
// timeline, and the result keeps every hardware access (slow for long polls).
BootResult RunBoot(const Scenario &S, FlashContent Flash, bool Trace = false);

}  // namespace scenario
