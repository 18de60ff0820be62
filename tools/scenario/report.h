// What a simulated boot shows a user, call by call: the boot path, each condition that
// ran with its answer and the evidence the Foundation and the devices logged for it, the
// PPIs installed, the status codes decoded, the messages and the CMOS boot record bytes
// that changed. Answers come from the module's own result: the walk stops at the first
// condition that answers TRUE, so the last one that ran decided a recovery or flash
// update, and every one before it answered FALSE.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/scenario/boot.h"

namespace scenario {

struct ConditionAnswer {
  std::string Name;
  std::optional<bool> Answer;  // none: the call ended inside it
  std::string Evidence;
};

struct StatusCodeText {
  std::string Type;       // "progress", "error", "debug"
  std::string Class;      // e.g. "software / PEI module"
  std::string Operation;  // e.g. "recovery, automatic"
  uint32_t TypeValue;
  uint32_t Value;
};

struct CmosChange {
  uint8_t Index;
  uint8_t Before;
  uint8_t After;
};

struct CallReport {
  std::optional<uint32_t> BootPath;  // none when the call did not return
  std::string Status;
  std::optional<std::string> Error;
  std::vector<ConditionAnswer> Conditions;
  std::vector<std::string> Ppis;  // "name {GUID}"
  std::vector<StatusCodeText> StatusCodes;
  std::vector<std::string> Messages;
  std::vector<CmosChange> Cmos;
  std::vector<std::string> Trace;  // accesses and Foundation calls, when asked for
};

struct BootReport {
  std::string Description;
  std::string EntryStatus;
  std::optional<std::string> EntryError;
  bool PpiLocated = false;
  std::vector<std::string> EntryMessages;  // entry lines first, then the module's entry
  std::vector<CmosChange> EntryCmos;
  std::vector<CallReport> Calls;
  // The path of the last call, which --expect and the exit status look at.
  std::optional<uint32_t> BootPath() const;
};

BootReport MakeReport(const Scenario &S, const BootResult &B);
std::string ReportText(const BootReport &R);
nlohmann::json ReportJson(const BootReport &R);

// A status code's type, class and operation by their PI names.
StatusCodeText DecodeStatusCode(uint32_t Type, uint32_t Value);

std::string BootPathName(uint32_t BootPath);  // "normal boot", "recovery", "flash update"
std::string StatusText(EFI_STATUS Status);

}  // namespace scenario
