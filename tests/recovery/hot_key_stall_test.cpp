// KeyboardStall: 21480 PM timer ticks from any count, on 24- and 32-bit timers, across
// the wrap, read as often or as seldom as the bus allows.
#include "recovery/hot_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hot_key_bench.h"
#include "tests/support/case_name.h"

namespace {

using namespace hot_key;
using sim::PortRead;

struct StallCase {
  const char *Name;
  unsigned Width;
  uint32_t Start;
  uint32_t AccessCost;
};

void PrintTo(const StallCase &Case, std::ostream *Out) { *Out << Case.Name; }

const StallCase STALL_CASES[] = {
    {"FromZero", 24, 0x000000, 1},
    {"Midway", 24, 0x123456, 1},
    {"Below24BitWrap", 24, 0xFFF000, 1},
    {"TargetJustBelowWrap", 24, 0xFFAC17, 1},
    {"TargetExactlyAtWrap", 24, 0xFFAC18, 1},
    {"AtAllOnes", 24, 0xFFFFFF, 1},
    {"CoarseReadingsAcrossWrap", 24, 0xFFF000, 13},
    // The target is 0xFFFFF8 and no reading falls between it and the wrap: the wrap ends it.
    {"WrapInFinalPhaseEndsIt", 24, 0xFFAC10, 16},
    {"Below32BitWrap", 32, 0xFFFFF000, 1},
    {"Bit24CarryOn32BitTimer", 32, 0x00FFF000, 1},
    {"UpperBitsSetOn32BitTimer", 32, 0x12345678, 1},
};

class HotKeyStall : public testing::TestWithParam<StallCase> {};

TEST_P(HotKeyStall, Lasts21480TicksFromAnyStart) {
  const StallCase &Case = GetParam();
  HotKeyBench Platform(false);
  Platform.Timer->SetWidth(Case.Width);
  Platform.Timer->SetCount(Case.Start);
  Platform.Clock.SetAccessCost(Case.AccessCost);

  KeyboardStall();

  // From the first reading to the last, which is the first at or beyond the target.
  const uint64_t Elapsed = Platform.Clock.Now() - Case.AccessCost;
  EXPECT_GE(Elapsed, STALL_TICKS);
  EXPECT_LT(Elapsed, STALL_TICKS + Case.AccessCost);
  const std::vector<sim::Access> Ports = Platform.M.TraceOf(BusSpace::Port);
  EXPECT_EQ(Ports.size(), Elapsed / Case.AccessCost + 1);
  EXPECT_TRUE(std::all_of(Ports.begin(), Ports.end(), [](const sim::Access &A) {
    return A == PortRead(PM_TIMER_PORT, 4, A.Value);
  }));
}

INSTANTIATE_TEST_SUITE_P(HotKey, HotKeyStall, testing::ValuesIn(STALL_CASES),
                         CaseName{});

}  // namespace
