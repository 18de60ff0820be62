// What a simulated boot shows a user: the boot path, the conditions seen answering (read
// back from the registers and flash the module read, the messages it issued and the
// Foundation calls it made; nothing in the module is wrapped), the PPIs and progress
// codes of the decision, and the messages.
#pragma once

#include <string>
#include <vector>

#include "tools/boot_sim/scenario.h"

namespace boot_sim {

struct ConditionAnswer {
  std::string Name;
  bool Answer;
  std::string Evidence;
};

// The conditions whose traces the IsRecovery call left, in the order they ran.
// AlwaysFalseCheck leaves none and is not listed.
std::vector<ConditionAnswer> ConditionsAnswered(const Boot &B);

// Names of the PPIs the IsRecovery call installed, one entry per PPI, in order.
std::vector<std::string> PpisInstalled(const Boot &B);

std::string BootPathName(UINT32 BootPath);
std::string StatusText(EFI_STATUS Status);

std::string Report(const Scenario &S, const Boot &B);

}  // namespace boot_sim
