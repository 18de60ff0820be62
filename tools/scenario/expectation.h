// What a scenario expects of each call (its boot path, and the condition that decides a
// recovery or flash update) held against the report of its boot.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/scenario/report.h"
#include "tools/scenario/scenario.h"

namespace scenario {

// The expectations the boot did not meet, one line each ("call 2 of 3: boot path normal,
// expected recovery"); none when all were met. LastPath, when given, replaces the last
// call's expected path (a --expect option). A scenario that expects nothing asks only
// that the last call returned.
std::vector<std::string> UnmetExpectations(const Scenario &S, const BootReport &R,
                                           std::optional<uint32_t> LastPath = std::nullopt);

// The names of the conditions of the module's two lists, in list order, each once.
std::vector<std::string> ListedConditions();

// The name of the condition that answered TRUE, or none.
std::optional<std::string> DecidingCondition(const CallReport &C);

}  // namespace scenario
