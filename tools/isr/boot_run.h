// One scenario file booted on the machine model: the report, or why the file could not
// be booted, and the expectations the boot did not meet.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/scenario/report.h"

namespace isr {

struct BootRun {
  std::string Name;  // the path, or "default platform"
  std::optional<std::string> Refusal;  // the one-line reason a file, field or platform was refused
  std::optional<scenario::BootReport> Report;
  std::vector<std::string> Unmet;  // expectations the boot did not meet
  scenario::CmosBank CmosAfter{};  // the upper CMOS bank after the boot
  bool Passed() const { return !Refusal && Unmet.empty(); }
};

// Boots Path (empty: the default platform) with the --set changes; Expect, when not
// empty, replaces the last call's expected path.
BootRun RunScenarioFile(const std::string &Path, const std::vector<std::string> &Settings,
                        const std::string &Expect, bool Trace);

// What the boot answered, in a few words: each call's path, with the deciding condition
// of the last ("recovery (IsFvCorrupted)", "normal, flash-update (IsMediaCapsulePresent)").
std::string Outcome(const scenario::BootReport &R);

}  // namespace isr
