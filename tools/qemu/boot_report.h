// The emulated machine's report, read back from its console text: how the module was
// started (dispatched from its FFS file, or linked in place), the entry point's
// status, each IsRecovery call (status, boot path, PM-timer ticks, stack depth, PPIs
// installed, status codes), the 8042 command byte and the upper CMOS bank afterwards,
// and the module's own messages in order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qemu {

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
  std::vector<std::string> Messages;      // the module's, between the step's start and end
};

// A PEIM the Foundation's dispatcher ran: its file name, where its image ran (in place
// in flash, or a relocated copy in RAM) and its entry point.
struct DispatchedFile {
  std::string Name;  // registry form, upper case
  uint32_t ImageAddress = 0;
  bool InPlace = false;
  uint32_t EntryPoint = 0;
};

// A PEIM the dispatcher did not run, and why ("dependency not met", ...).
struct RefusedFile {
  std::string Name;
  std::string Reason;
};

struct BootReport {
  bool Done = false;  // "EMU: done" was reached
  std::vector<DispatchedFile> Dispatched;
  std::vector<RefusedFile> NotDispatched;
  std::optional<uint32_t> LinkedEntry;  // the image holds the module linked in place
  std::optional<CallReport> Entry;
  std::vector<CallReport> Calls;
  std::optional<uint8_t> KeyboardCommandByte;
  std::array<int, 256> Cmos;  // upper CMOS bank by index; -1 where not reported
  std::vector<std::string> Messages;  // lines that are not the report's own
  std::vector<std::string> Warnings;  // "EMU: warning: ..." (unknown fw_cfg files)
  std::optional<std::string> Failure;  // "EMU: failed: ...": why the module did not run
};

BootReport ParseBootReport(const std::string &Console);

// PM-timer ticks at 3.579545 MHz.
constexpr uint32_t TICKS_PER_MS = 3580;

}  // namespace qemu
