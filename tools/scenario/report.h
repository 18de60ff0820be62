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
#include "tools/scenario/report_names.h"

namespace scenario {

// One condition the walk called: its list and 1-based place there, as the module's own
// lists hold it, the answer it gave and what it read.
struct ConditionAnswer {
  std::string Name;
  std::string List;  // "RecoveryCheckList", "FlashUpdateCheckList"
  unsigned Position = 0;
  std::optional<bool> Answer;  // none: the call ended inside it
  std::string Evidence;
};

// One record of a call's timeline (report_trace.h). Times are PM timer ticks
// (3.579545 MHz) from the start of the call.
struct TraceRecord {
  enum class Kind { Read, Write, ConditionCalled, ConditionAnswered, HotKeyPolicy, FoundationCall, Message, Repeat };
  Kind What = Kind::Read;
  uint64_t Time = 0;
  // Accesses: space ("mem", "port"), width in bits, address or port, the value (the
  // first of a run), and for a run of reads its length and last value. The hot-key
  // policy: Address non-zero when a table was found, Value its word.
  std::string Space;
  unsigned Width = 0;
  uint32_t Address = 0;
  uint32_t Value = 0;
  uint32_t LastValue = 0;
  bool Varied = false;  // the run's values were not all equal
  uint64_t Count = 1;   // reads of the run; for a repeat, its rounds
  // Accesses: the decoded address ("00:1f.0 +0xDC BIOS control"; a key byte read from
  // the 8042 is decoded after it); conditions: the condition; Foundation calls: the
  // service.
  std::string Name;
  // Marks: the line's text ("IsFvCorrupted answered FALSE", "GetVariable LastBoot ...:
  // Not Found", a message without its line end).
  std::string Text;
  std::vector<TraceRecord> Round;  // a repeat: one round, each record over all rounds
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
  bool Traced = false;             // the timeline was asked for
  std::vector<TraceRecord> Trace;  // the call's timeline
  uint64_t TraceDropped = 0;       // events the timeline had no room for
};

struct BootReport {
  std::string Description;            // the file's
  std::vector<std::string> Settings;  // --set changes made to the file, in order
  std::string Platform;               // the platform as built (report_platform.h)
  std::string EntryStatus;
  std::optional<std::string> EntryError;
  bool PpiLocated = false;
  std::vector<std::string> EntryMessages;  // entry lines first, then the module's entry
  std::vector<CmosChange> EntryCmos;
  bool Traced = false;                  // the timelines were asked for
  std::vector<TraceRecord> EntryTrace;  // of the entry lines and ModuleEntry
  uint64_t EntryTraceDropped = 0;
  std::vector<CallReport> Calls;
  // The path of the last call, which --expect and the exit status look at.
  std::optional<uint32_t> BootPath() const;
};

// Settings: the changes made to the file before S was read from it.
BootReport MakeReport(const Scenario &S, const BootResult &B, const std::vector<std::string> &Settings = {});
std::string ReportText(const BootReport &R);
nlohmann::json ReportJson(const BootReport &R);

// A status code's type, class and operation by their PI names.
StatusCodeText DecodeStatusCode(uint32_t Type, uint32_t Value);

std::string BootPathName(uint32_t BootPath);  // "normal boot", "recovery", "flash update"

}  // namespace scenario
