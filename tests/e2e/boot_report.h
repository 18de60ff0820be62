// The emulated machine's report, read back from its console text: the entry point's
// status, each IsRecovery call (status, boot path, PM-timer ticks, stack depth, PPIs
// installed, status codes), the 8042 command byte and the upper CMOS bank afterwards,
// and the module's own messages in order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct StatusCode {
  uint32_t Type;
  uint32_t Value;
  bool operator==(const StatusCode &) const = default;
};

struct CallReport {
  uint32_t Status = 0;
  uint32_t BootPath = 0;
  uint32_t Ticks = 0;
  uint32_t StackBytes = 0;
  std::vector<std::string> Installed;  // GUIDs in registry form, upper case
  std::vector<StatusCode> StatusCodes;
  std::vector<uint32_t> InstallsRefused;  // statuses of InstallPpi calls that failed
};

struct BootReport {
  bool Done = false;  // "EMU: done" was reached
  std::optional<CallReport> Entry;
  std::vector<CallReport> Calls;
  std::optional<uint8_t> KeyboardCommandByte;
  std::array<int, 256> Cmos;  // upper CMOS bank by index; -1 where not reported
  std::vector<std::string> Messages;  // lines that are not the report's own
};

BootReport ParseBootReport(const std::string &Console);

// PM-timer ticks at 3.579545 MHz.
constexpr uint32_t TICKS_PER_MS = 3580;

}  // namespace e2e
