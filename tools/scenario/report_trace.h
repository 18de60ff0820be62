// The trace of one call as a timeline: every event of the call in the order it happened
// (hardware accesses, Foundation calls, the conditions called and their answers, the
// hot-key policy word found, the messages), each with its virtual time and its address
// decoded. Reads of one register in a row are one record with a count (the machine
// folds them as they come); a run of two to four accesses repeated three times or more
// (a poll that reads a status and the timer in turn) is one "repeat" record.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/scenario/boot.h"
#include "tools/scenario/report.h"

namespace scenario {

std::vector<TraceRecord> TraceOf(const CallResult &C);
// One line per record, a repeat's round indented under it.
std::vector<std::string> TraceText(const std::vector<TraceRecord> &Trace);
nlohmann::json TraceJson(const std::vector<TraceRecord> &Trace);

}  // namespace scenario
