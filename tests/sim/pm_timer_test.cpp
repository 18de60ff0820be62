/*
 * Pins down how the simulated power-management timer turns a shared virtual clock into readings at
 * port 0x1808: wrapping at its width, the cost of each access, and freezing. Each test makes the
 * clock, attaches the timer to it, sets up the starting state and only then installs the machine
 * for the port calls.
 */
#include "sim/pm_timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "sim/machine.h"
#include "tests/support/case_name.h"

namespace {

struct WrapCase {
  const char *Name;
  unsigned Width;
  uint32_t Start;
  uint32_t AfterFourReads;  // the fifth reading
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const WrapCase &Case, std::ostream *Out) { *Out << Case.Name; }

// Each reading costs one tick, so the fifth reading is four ticks on from the first.
const WrapCase WRAP_CASES[] = {
    {"Counts", 24, 0x000100, 0x000104},
    {"Wraps24", 24, 0xFFFFFE, 0x000002},
    {"StartKeepsOnly24Bits", 24, 0xFFFFFFFE, 0x000002},
    {"CrossesBit24When32Wide", 32, 0x00FFFFFE, 0x01000002},
    {"Wraps32", 32, 0xFFFFFFFE, 0x00000002},
};

class PmTimerWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(PmTimerWrap, ReadingsFollowTheClockAndWrapAtTheWidth) {
  sim::Machine M;
  sim::VirtualClock &Clock = M.Make<sim::VirtualClock>();
  sim::PmTimer &Timer = sim::AddPmTimer(M, Clock);
  Timer.SetWidth(GetParam().Width);
  Timer.SetCount(GetParam().Start);
  sim::ScopedMachine Installed(M);
  const uint32_t First = IoRead32(IO_PORT{0x1808});
  // These readings are thrown away; with the first one they spend the four ticks that separate it
  // from the fifth.
  for (int I = 0; I < 3; I++) IoRead32(IO_PORT{0x1808});
  // The first reading shows the start value with no tick added, because an access is charged after
  // its value is taken. A start of 0xFFFFFFFE at width 24 reads 0xFFFFFE, and four ticks later
  // 0x000002.
  EXPECT_EQ(First, GetParam().Start & (GetParam().Width == 24 ? 0xFFFFFFu : 0xFFFFFFFFu));
  EXPECT_EQ(IoRead32(IO_PORT{0x1808}), GetParam().AfterFourReads);
  // The clock counts only the five accesses; neither the start value nor the wrap touches it.
  EXPECT_EQ(Clock.Now(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Sim, PmTimerWrap, testing::ValuesIn(WRAP_CASES),
                         CaseName{});

TEST(PmTimer, AccessCostAndOtherDevicesMoveTheCount) {
  sim::Machine M;
  sim::VirtualClock &Clock = M.Make<sim::VirtualClock>();
  sim::PmTimer &Timer = sim::AddPmTimer(M, Clock);
  Clock.SetAccessCost(7);
  sim::ScopedMachine Installed(M);
  EXPECT_EQ(IoRead32(IO_PORT{0x1808}), 0u);
  EXPECT_EQ(IoRead32(IO_PORT{0x1808}), 7u);
  Clock.Advance(0x100);  // time spent at another device on the clock
  // A 16-bit read one byte into the register returns bytes 1 and 2 of the count, so the low byte
  // is left out.
  EXPECT_EQ(IoRead16(IO_PORT{0x1809}), 0x01u);  // byte 1 of 0x115
  EXPECT_EQ(Timer.Reads(), 3u);
}

TEST(PmTimer, ClockLimitStopsAWaitThatNeverEnds) {
  sim::Machine M;
  sim::VirtualClock &Clock = M.Make<sim::VirtualClock>();
  sim::AddPmTimer(M, Clock);
  Clock.SetLimit(1000);
  sim::ScopedMachine Installed(M);
  M.SetTracing(false);
  // Counting from 0 at one tick a reading, the awaited value lies far beyond the limit of 1000, so
  // only the exception can end the loop.
  EXPECT_THROW(
      while (IoRead32(IO_PORT{0x1808}) != 0x1000000) {}, sim::ClockLimitReached);
  // The tick that passes the limit is still added before the throw, hence 1001 and not 1000.
  EXPECT_EQ(Clock.Now(), 1001u);
}

struct StopCase {
  const char *Name;
  int StopAfter;  // -1: stopped at 0x00ABCDEF before the first reading
  std::vector<uint32_t> Readings;
};

void PrintTo(const StopCase &Case, std::ostream *Out) { *Out << Case.Name; }

// The count starts at 0x100; each reading costs one tick of the clock.
const StopCase STOP_CASES[] = {
    {"StoppedAtAValue", -1, {0xABCDEF, 0xABCDEF, 0xABCDEF, 0xABCDEF}},
    {"StopsAtOnce", 0, {0x100, 0x100, 0x100, 0x100}},
    {"StopsAfterTwoReadings", 2, {0x100, 0x101, 0x101, 0x101}},
};

class PmTimerStop : public testing::TestWithParam<StopCase> {};

TEST_P(PmTimerStop, ReadingsHoldWhileTheClockGoesOn) {
  sim::Machine M;
  sim::VirtualClock &Clock = M.Make<sim::VirtualClock>();
  sim::PmTimer &Timer = sim::AddPmTimer(M, Clock);
  Timer.SetCount(0x100);
  if (GetParam().StopAfter < 0) {
    Timer.Stop(0xFFABCDEF);  // bits above the width are dropped
  } else {
    // Only zero or more reaches the cast, since -1 took the other branch. With 2, the second
    // reading (0x101) is the one that repeats.
    Timer.StopAfter(static_cast<uint64_t>(GetParam().StopAfter));
  }
  sim::ScopedMachine Installed(M);
  std::vector<uint32_t> Readings;
  for (size_t I = 0; I < GetParam().Readings.size(); I++) {
    Readings.push_back(IoRead32(IO_PORT{0x1808}));
  }
  EXPECT_EQ(Readings, GetParam().Readings);
  EXPECT_TRUE(Timer.IsStopped());
  // A frozen count does not make readings free: four readings still move the clock by four ticks.
  EXPECT_EQ(Clock.Now(), GetParam().Readings.size());
}

INSTANTIATE_TEST_SUITE_P(Sim, PmTimerStop, testing::ValuesIn(STOP_CASES),
                         CaseName{});

}  // namespace
