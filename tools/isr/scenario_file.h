// The scenario a subcommand was given: the file read and understood, or the default
// platform when none is named. Refusals print one line on stderr.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/scenario/scenario.h"

namespace isr {

struct ScenarioFile {
  std::string Path;  // empty: the default platform
  scenario::Scenario Value;
};

// Reads Path (none: the default platform) with the --set changes; on a refusal prints
// "isr: PATH: FIELD: REASON" on stderr, or keeps "FIELD: REASON" in Refusal when given,
// and answers nothing.
std::optional<ScenarioFile> LoadScenario(const std::string &Path,
                                         const std::vector<std::string> &Settings,
                                         std::string *Refusal = nullptr);

// The --expect option of a booting subcommand.
void AddExpectOption(CLI::App &Command, std::string &Expect);

// The exit status of a boot whose last call took Path (none: it did not finish): 0 when
// that is the path expected (by --expect, else by the file), or nothing is expected and
// there is a path; 1 otherwise, said on stderr when a path was expected.
int ExitStatusOf(std::optional<uint32_t> Path, const ScenarioFile &File, const std::string &Expect);

}  // namespace isr
