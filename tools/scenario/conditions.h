// The conditions one IsRecovery call ran, as the module's walk told of them: each entry
// of RecoveryCheckList and FlashUpdateCheckList that was called, named by its address,
// with the answer it gave and the evidence of what it read.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/scenario/boot.h"
#include "tools/scenario/report.h"

namespace scenario {

std::vector<ConditionAnswer> ConditionsAnswered(const CallResult &C);

// The name of a condition function by its address; "condition at 0x..." when the
// table of names lacks it.
std::string ConditionName(uint32_t Entry);

// Where the walk found Entry: the list and 1-based position of the first entry equal to
// it at or after the place Cursor holds (advanced past it). Position 0: in neither list.
struct ListPlace {
  const char *List = "";
  unsigned Position = 0;
};
class ListCursor {
 public:
  ListPlace Find(uint32_t Entry);

 private:
  unsigned List = 0;
  unsigned Index = 0;
};

}  // namespace scenario
