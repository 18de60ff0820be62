// The conditions one IsRecovery call ran, in list order, with their answers and evidence.
#pragma once

#include <vector>

#include "tools/scenario/boot.h"
#include "tools/scenario/report.h"

namespace scenario {

std::vector<ConditionAnswer> ConditionsAnswered(const CallResult &C);

}  // namespace scenario
