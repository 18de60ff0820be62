// A broken assumption stops a host build where it is stated, instead of letting the
// code after it run on a guarantee that does not hold.
#include <gtest/gtest.h>

#include "pei/assume.h"
#include "pei/pi_types.h"

namespace {

TEST(Assume, HoldingConditionGoesOnAndBrokenOneTrapsOnTheHost) {
  UINT32 Reached = 0;
  Assume(Reached == 0);
  Reached++;
  EXPECT_EQ(Reached, 1u);
  EXPECT_DEATH(Assume(Reached == 0), "");
}

}  // namespace
