// The order in which IsRecovery asks its conditions: the volume check second, after the
// recovery hot key and before the top-swap conditions.
#include <gtest/gtest.h>

#include <vector>

#include "fv_integrity/fv_check.h"
#include "recovery/conditions.h"
#include "recovery/hot_key.h"
#include "recovery/is_recovery.h"

namespace {

std::vector<CONDITION_CHECK> Entries(const CONDITION_CHECK *List) {
  std::vector<CONDITION_CHECK> Out;
  for (UINTN I = 0; I < 16; I++) {
    Out.push_back(List[I]);
    if (List[I] == nullptr) break;
  }
  return Out;
}

TEST(ConditionLists, RecoveryListAsksEachConditionInItsPlace) {
  const std::vector<CONDITION_CHECK> Expected = {
      IsRecoveryHotKeyPressed, IsFvCorrupted, RecoveryWhenTopSwap, AlwaysFalseCheck,
      IsTopSwapRecovery,       nullptr};
  EXPECT_EQ(Entries(RecoveryCheckList), Expected);
}

TEST(ConditionLists, FlashUpdateListAsksTheMediaCapsuleFirst) {
  EXPECT_EQ(Entries(FlashUpdateCheckList),
            (std::vector<CONDITION_CHECK>{IsMediaCapsulePresent, AlwaysFalseCheck, nullptr}));
}

}  // namespace
