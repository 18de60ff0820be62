// Runs the build's own `isr` as a user would, in a shell, and keeps what it printed.
#pragma once

#include <string>

namespace tool {

struct Ran {
  int Status;          // the exit status, -1 when it did not exit
  std::string Output;  // stdout and stderr together
};

// COMMAND run by sh: its exit status and its standard output (stderr only where the
// command redirects it there).
Ran RunShell(const std::string &Command);
// <build>/tools/isr/isr, beside the tests/ folder of the running test program.
std::string IsrPath();
// `isr ARGUMENTS` run by sh, in Directory when one is given.
Ran RunIsr(const std::string &Arguments, const std::string &Directory = "");

}  // namespace tool
