/*
 * Captures a child process's output through popen. RunIsr turns a directory and arguments into one
 * command line and hands it to RunShell, which reads to end of file before pclose yields the wait
 * status.
 */
#include "tests/support/run_isr.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace tool {

std::string IsrPath() {
  // Two parent steps drop the program name and its folder: <build>/tests/x gives <build>.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "isr" / "isr")
      .string();
}

Ran RunShell(const std::string &Command) {
  Ran R{-1, ""};
  if (FILE *P = popen(Command.c_str(), "r")) {
    std::array<char, 512> Buffer;
    while (fgets(Buffer.data(), Buffer.size(), P) != nullptr) R.Output += Buffer.data();
    const int Wait = pclose(P);
    R.Status = WIFEXITED(Wait) ? WEXITSTATUS(Wait) : -1;
  }
  return R;
}

Ran RunIsr(const std::string &Arguments, const std::string &Directory) {
  const std::string In = Directory.empty() ? "" : "cd '" + Directory + "' && ";
  return RunShell(In + IsrPath() + " " + Arguments + " 2>&1");
}

}  // namespace tool
