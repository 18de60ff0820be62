// boot_sim: boots the IsRecovery module on the simulated platform and prints what it
// decided and why. `make run ARGS="--top-swap"` runs it from the top of the tree.
#include <iostream>

#include "tools/boot_sim/options.h"
#include "tools/boot_sim/report.h"

int main(int Argc, char **Argv) {
  boot_sim::Scenario S;
  const std::vector<std::string> Arguments(Argv + 1, Argv + Argc);
  switch (boot_sim::ParseArguments(Arguments, S, std::cerr)) {
    case boot_sim::ParseResult::Help:
      boot_sim::PrintUsage(std::cout, Argv[0]);
      return 0;
    case boot_sim::ParseResult::Error:
      return 2;
    case boot_sim::ParseResult::Run:
      break;
  }
  const boot_sim::Boot B = boot_sim::RunBoot(S);
  std::cout << boot_sim::Report(S, B);
  return EFI_ERROR(B.EntryStatus) || !B.PpiLocated || EFI_ERROR(B.ServiceStatus) ? 1 : 0;
}
