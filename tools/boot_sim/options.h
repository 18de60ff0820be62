// The command-line options of the boot simulator, one table entry each: an option
// switches one thing on in the scenario.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/boot_sim/scenario.h"

namespace boot_sim {

struct Option {
  const char *Flag;
  const char *Summary;  // what the platform then has, for the report
  const char *Help;
  bool Scenario::*Setting;
};

const std::vector<Option> &Options();

enum class ParseResult { Run, Help, Error };

// Reads Arguments (without the program name) into S; on an error says why on Err.
ParseResult ParseArguments(const std::vector<std::string> &Arguments, Scenario &S,
                           std::ostream &Err);
void PrintUsage(std::ostream &Out, const char *Program);
// The summaries of the options set in S, joined; "nothing true" when none is.
std::string DescribeScenario(const Scenario &S);

}  // namespace boot_sim
