// The scenario a subcommand was given: the file read and understood, or the default
// platform when none is named. Refusals print one line on stderr.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/scenario/scenario.h"

namespace isr {

struct ScenarioFile {
  std::string Path;  // empty: the default platform
  scenario::Scenario Value;
};

// Reads Path (none: the default platform) with the --set changes; on a refusal prints
// "isr: PATH: FIELD: REASON" on stderr and answers nothing.
std::optional<ScenarioFile> LoadScenario(const std::string &Path,
                                         const std::vector<std::string> &Settings);

// The boot path word given to --expect, checked by CLI11.
std::string ExpectChoices();

}  // namespace isr
