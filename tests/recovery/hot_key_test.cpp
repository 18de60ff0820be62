// The hot-key check: the gate (LastBoot and the policy word), the 8042 programming, the
// fifteen polls and the closing writes, read from the port trace; the stall on its own
// is in hot_key_stall_test.cpp.
#include "recovery/hot_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hot_key_bench.h"
#include "recovery/is_recovery.h"
#include "tests/support/case_name.h"

namespace {

using namespace hot_key;
using namespace sim::set2;
using sim::PortRead;
using sim::PortWrite;
using HostByte = sim::KeyboardController::HostByte;

constexpr uint16_t PM_TIMER = 0x1808;
constexpr uint32_t INPUT_TIMEOUT_TICKS = 35795;  // 10 ms
constexpr size_t CLOSING_WAIT_READS = 0x10000;   // status reads before a closing write
constexpr uint32_t IO_ENABLES = 0xC00F8082;
const std::vector<sim::Access> CLOSING_WRITES = {PortWrite(0x64, 1, 0x60),
                                                 PortWrite(0x60, 1, 0x30)};

// One poll as the port trace shows it: the stall's timer readings, then a status read
// and at most the data read right after it.
struct Poll {
  uint32_t StallStart;  // first timer reading of the stall
  uint32_t StallTicks;  // last reading minus first
  uint8_t Status;
  std::optional<uint8_t> Byte;
};

// The port trace of one check: the keyboard accesses before the first poll (timer
// readings of the input-buffer waits left out), the polls, and every access after the
// last poll.
struct CheckTrace {
  std::vector<sim::Access> Before;
  std::vector<Poll> Polls;
  std::vector<sim::Access> After;
};

CheckTrace ParseCheck(const std::vector<sim::Access> &Ports) {
  CheckTrace T;
  std::vector<sim::Access> Readings;  // timer readings since the last other access
  for (size_t I = 0; I < Ports.size(); I++) {
    const sim::Access &A = Ports[I];
    if (A == PortRead(PM_TIMER, 4, A.Value)) {
      Readings.push_back(A);
      continue;
    }
    const uint32_t Span =
        Readings.size() < 2 ? 0 : (Readings.back().Value - Readings.front().Value) & 0xFFFFFF;
    if (Span >= STALL_TICKS && A == PortRead(0x64, 1, A.Value)) {
      Poll P{Readings.front().Value, Span, static_cast<uint8_t>(A.Value), std::nullopt};
      if (I + 1 < Ports.size() && Ports[I + 1] == PortRead(0x60, 1, Ports[I + 1].Value)) {
        P.Byte = static_cast<uint8_t>(Ports[++I].Value);
      }
      T.Polls.push_back(P);
    } else if (T.Polls.empty()) {
      T.Before.push_back(A);
    } else {
      T.After.insert(T.After.end(), Readings.begin(), Readings.end());
      T.After.push_back(A);
    }
    Readings.clear();
  }
  T.After.insert(T.After.end(), Readings.begin(), Readings.end());
  return T;
}

std::vector<sim::Access> WritesOf(const std::vector<sim::Access> &Accesses) {
  std::vector<sim::Access> Out;
  std::copy_if(Accesses.begin(), Accesses.end(), std::back_inserter(Out),
               [](const sim::Access &A) { return A.Kind == sim::AccessKind::Write; });
  return Out;
}

class HotKeyTest : public testing::Test, public HotKeyBench {
 protected:
  explicit HotKeyTest(bool WithController = true, bool WithTimer = true)
      : HotKeyBench(WithController, WithTimer) {}

  // A platform that polls: LastBoot absent.
  void SetUp() override { SetLastBoot(std::nullopt); }
  bool Check() { return IsRecoveryHotKeyPressed(Bench.PeiServices()) != FALSE; }
  CheckTrace Ports() const { return ParseCheck(M.TraceOf(BusSpace::Port)); }
  bool TouchedDecode() const {
    return !M.TraceOf(BusSpace::Memory, 0xC00F8080, 0xC00F8083).empty();
  }
  // The polls ran in full, each after a whole stall, and the controller was closed.
  void ExpectFifteenPollsAndClosed(const CheckTrace &T) {
    EXPECT_EQ(T.Polls.size(), POLLS);
    for (const Poll &P : T.Polls) EXPECT_EQ(P.StallTicks, STALL_TICKS);
    ExpectClosed(T.After);
  }
  // The closing writes, each once a status read showed the input buffer empty; with no
  // controller at the port, the writes alone.
  void ExpectClosed(const std::vector<sim::Access> &After) {
    if (Kbc == nullptr) {
      EXPECT_EQ(After, CLOSING_WRITES);
      return;
    }
    ASSERT_EQ(After.size(), 4u);
    for (size_t I : {0u, 2u}) {
      EXPECT_EQ(After[I], PortRead(0x64, 1, After[I].Value));
      EXPECT_EQ(After[I].Value & 0x02, 0u) << "input buffer still full at closing write " << I;
    }
    EXPECT_EQ(WritesOf(After), CLOSING_WRITES);
  }
};

// --- Gate -----------------------------------------------------------------------------

struct GateCase {
  const char *Name;
  std::optional<size_t> LastBoot;  // data size; none: absent
  std::optional<uint16_t> Policy;  // none: no PCH configuration table
  EFI_STATUS GetVariableFault;     // answered instead, when not EFI_SUCCESS
  bool Polls;
};

void PrintTo(const GateCase &Case, std::ostream *Out) { *Out << Case.Name; }

const GateCase GATE_CASES[] = {
    {"ReadablePolicyClear", 38, 0x0000, EFI_SUCCESS, false},
    {"ReadableOtherPolicyBits", 38, 0xBFFF, EFI_SUCCESS, false},
    {"ReadableEmpty", 0, 0x0000, EFI_SUCCESS, false},
    {"ReadableNoTable", 38, std::nullopt, EFI_SUCCESS, false},
    {"ReadablePolicySet", 38, 0x4000, EFI_SUCCESS, true},
    {"TooLargeForTheBuffer", 39, 0x0000, EFI_SUCCESS, true},
    {"AbsentPolicyClear", std::nullopt, 0x0000, EFI_SUCCESS, true},
    {"AbsentPolicySet", std::nullopt, 0x4000, EFI_SUCCESS, true},
    {"AbsentNoTable", std::nullopt, std::nullopt, EFI_SUCCESS, true},
    {"ReadError", 38, 0x0000, EFI_DEVICE_ERROR, true},
};

class HotKeyGate : public HotKeyTest, public testing::WithParamInterface<GateCase> {};

TEST_P(HotKeyGate, PollsUnlessLastBootWasReadAndThePolicyIsClear) {
  const GateCase &Case = GetParam();
  SetLastBoot(Case.LastBoot);
  if (Case.Policy) SetPolicy(*Case.Policy);
  if (Case.GetVariableFault != EFI_SUCCESS) {
    Bench.FailService(FoundationGetVariable, Case.GetVariableFault);
  }

  EXPECT_FALSE(Check());

  // The table is looked up (one DID message per configuration HOB) whatever LastBoot
  // gives, and LastBoot is read into a 38-byte buffer.
  EXPECT_EQ(M.Messages().size(), Case.Policy ? 1u : 0u);
  const std::vector<bench::GetVariableCall> Reads = Bench.GetVariableCalls();
  ASSERT_EQ(Reads.size(), 1u);
  EXPECT_EQ(Reads[0].Name, LAST_BOOT_NAME);
  EXPECT_EQ(Reads[0].Vendor, LAST_BOOT_VENDOR);
  EXPECT_EQ(Reads[0].DataSizeIn, 0x26u);
  if (Case.Polls) {
    EXPECT_TRUE(Pch.Lpc().IsKeyboardDecoded());
    ExpectFifteenPollsAndClosed(Ports());
  } else {
    EXPECT_TRUE(M.TraceOf(BusSpace::Port).empty());
    EXPECT_FALSE(TouchedDecode());
    EXPECT_FALSE(Pch.Lpc().IsKeyboardDecoded());
  }
}

INSTANTIATE_TEST_SUITE_P(HotKey, HotKeyGate, testing::ValuesIn(GATE_CASES),
                         CaseName{});

TEST_F(HotKeyTest, WithoutTheVariablePpiNothingElseIsDone) {
  SetPolicy(POLICY_POLL_ALWAYS);
  SendDuringPoll(1, {CTRL, KEYPAD_HOME});
  Bench.OmitVariablePpi();
  EXPECT_FALSE(Check());
  ASSERT_EQ(Bench.LocatePpiCalls().size(), 1u);
  EXPECT_EQ(Bench.LocatePpiCalls()[0].Guid, EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID);
  EXPECT_TRUE(Bench.GetVariableCalls().empty());
  EXPECT_TRUE(M.Messages().empty());  // no table lookup
  EXPECT_TRUE(M.Trace().empty());
}

TEST_F(HotKeyTest, VariablesComeFromTheServicesItIsHanded) {
  // The caller's services have the variable PPI and no LastBoot; the ones behind the
  // IDT have no variable PPI.
  Bench.OmitVariablePpi();
  bench::CallerFoundation Caller(/*WithVariablePpi=*/true);
  SendDuringPoll(2, {CTRL, KEYPAD_HOME});
  EXPECT_TRUE(IsRecoveryHotKeyPressed(Caller.PeiServices()));
  EXPECT_EQ(Caller.Calls(FoundationLocatePpi), 1u);
  EXPECT_EQ(Caller.Calls(FoundationGetVariable), 1u);
  EXPECT_TRUE(Bench.LocatePpiCalls().empty());
}

// --- Programming and polls --------------------------------------------------------------

struct ProgramCase {
  const char *Name;
  bool SystemFlag;
  bool ByteWaiting;  // a key byte sits in the output buffer before the check
  uint8_t CommandByte;
};

void PrintTo(const ProgramCase &Case, std::ostream *Out) { *Out << Case.Name; }

const ProgramCase PROGRAM_CASES[] = {
    {"SystemFlagClear", false, false, 0x61},
    {"SystemFlagSetAndAByteWaiting", true, true, 0x65},
};

class HotKeyProgramming : public HotKeyTest, public testing::WithParamInterface<ProgramCase> {};

TEST_P(HotKeyProgramming, DecodeFirstThenCommandByteWithTheSystemFlagCopied) {
  const ProgramCase &Case = GetParam();
  Kbc->SetSystemFlag(Case.SystemFlag);
  if (Case.ByteWaiting) Kbc->Send(0, {CTRL});
  const uint8_t Sys = Case.SystemFlag ? 0x04 : 0x00;
  const uint8_t Obf = Case.ByteWaiting ? 0x01 : 0x00;

  EXPECT_FALSE(Check());

  const CheckTrace T = Ports();
  EXPECT_EQ(T.Before, (std::vector<sim::Access>{
                          PortRead(0x64, 1, 0x10 | Sys | Obf), PortWrite(0x64, 1, 0x60),
                          PortRead(0x64, 1, 0x18 | Sys | Obf), PortWrite(0x60, 1, Case.CommandByte),
                          PortRead(0x64, 1, 0x10 | Sys | Obf)}));
  ExpectFifteenPollsAndClosed(T);
  // The ports were opened before the first access to them.
  const std::vector<sim::Access> &All = M.Trace();
  const auto Decode = std::find_if(All.begin(), All.end(), [](const sim::Access &A) {
    return A.Kind == sim::AccessKind::Write && A.Address == IO_ENABLES;
  });
  const auto FirstPort = std::find_if(
      All.begin(), All.end(), [](const sim::Access &A) { return A.Space == BusSpace::Port; });
  EXPECT_LT(Decode, FirstPort);
  EXPECT_EQ(Kbc->Taken(), (std::vector<HostByte>{{true, 0x60}, {false, Case.CommandByte},
                                                 {true, 0x60}, {false, 0x30}}));
  EXPECT_EQ(Kbc->CommandByte(), 0x30);
}

INSTANTIATE_TEST_SUITE_P(HotKey, HotKeyProgramming, testing::ValuesIn(PROGRAM_CASES),
                         CaseName{});

struct KeyCase {
  const char *Name;
  std::vector<std::pair<unsigned, std::vector<uint8_t>>> Sent;  // poll, set-2 bytes
  bool Pressed;
  size_t Polls;
};

std::vector<std::pair<unsigned, std::vector<uint8_t>>> EveryPoll(std::vector<uint8_t> Bytes) {
  std::vector<std::pair<unsigned, std::vector<uint8_t>>> Out;
  for (unsigned N = 1; N <= POLLS; N++) Out.push_back({N, Bytes});
  return Out;
}

void PrintTo(const KeyCase &Case, std::ostream *Out) { *Out << Case.Name; }

// Comments give the set-1 bytes the polls take.
const KeyCase KEY_CASES[] = {
    {"CtrlInPoll3HomeInPoll9", {{3, {CTRL}}, {9, {KEYPAD_HOME}}}, true, 9},
    {"HomeThenReleasesThenCtrl",  // 47, C7, 9D, 1D
     {{2, {KEYPAD_HOME}}, {3, {BREAK, KEYPAD_HOME}}, {4, {BREAK, CTRL}}, {5, {CTRL}}}, true, 5},
    {"BothInOnePollTakenOneByteAPoll", {{2, {CTRL, KEYPAD_HOME}}}, true, 3},
    {"RightCtrlAndCursorHome", {{1, {EXTENDED, CTRL, EXTENDED, KEYPAD_HOME}}}, true, 4},
    {"OtherKeysBetween",  // 1D, 1E, E0, C7, 47
     {{1, {CTRL}}, {2, {KEY_A}}, {3, {EXTENDED, BREAK, KEYPAD_HOME}}, {5, {KEYPAD_HOME}}}, true, 5},
    {"CtrlHeldAlone", EveryPoll({CTRL}), false, 15},
    {"HomeHeldAlone", EveryPoll({KEYPAD_HOME}), false, 15},
    {"Set2ByteOfCtrlIsAnotherKey", {{1, {KEY_W}}, {2, {KEYPAD_HOME}}}, false, 15},  // 11, 47
    {"TooLate", {{16, {CTRL, KEYPAD_HOME}}}, false, 15},
    {"NoKeys", {}, false, 15},
};

class HotKeyPolls : public HotKeyTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(HotKeyPolls, BothCodesWithinFifteenPollsOneByteEach) {
  const KeyCase &Case = GetParam();
  for (const auto &[N, Bytes] : Case.Sent) SendDuringPoll(N, Bytes);

  EXPECT_EQ(Check(), Case.Pressed);

  const CheckTrace T = Ports();
  EXPECT_EQ(T.Polls.size(), Case.Polls);
  for (const Poll &P : T.Polls) EXPECT_EQ(P.StallTicks, STALL_TICKS);
  ExpectClosed(T.After);
  EXPECT_EQ(Kbc->CommandByte(), 0x30);
}

INSTANTIATE_TEST_SUITE_P(HotKey, HotKeyPolls, testing::ValuesIn(KEY_CASES),
                         CaseName{});

// Every byte goes out once the controller has taken the one before, at the poll's start
// and at its end alike, so the controller is left with command byte 0x30 whatever time
// it takes for a byte.
struct SlowCase {
  const char *Name;
  uint64_t InputDelayUs;
  bool Pressed;
};

void PrintTo(const SlowCase &Case, std::ostream *Out) { *Out << Case.Name; }

const SlowCase SLOW_CASES[] = {
    {"TakesBytesIn50us", 50, true},
    {"TakesBytesIn1ms", 1000, true},
    {"TakesBytesIn1msNoKey", 1000, false},
};

class HotKeySlow : public HotKeyTest, public testing::WithParamInterface<SlowCase> {};

TEST_P(HotKeySlow, EveryByteWaitsForTheInputBuffer) {
  Kbc->SetInputDelay(sim::VirtualClock::Microseconds(GetParam().InputDelayUs));
  if (GetParam().Pressed) SendDuringPoll(4, {CTRL, KEYPAD_HOME});
  EXPECT_EQ(Check(), GetParam().Pressed);
  const CheckTrace T = Ports();
  EXPECT_EQ(T.Polls.size(), GetParam().Pressed ? 5u : POLLS);
  const std::vector<sim::Access> Writes = {PortWrite(0x64, 1, 0x60), PortWrite(0x60, 1, 0x61)};
  EXPECT_EQ(WritesOf(T.Before), Writes);
  EXPECT_EQ(WritesOf(T.After), CLOSING_WRITES);
  // Each write came right after a status read showing the input buffer empty.
  std::vector<sim::Access> Around = T.Before;
  Around.insert(Around.end(), T.After.begin(), T.After.end());
  for (size_t I = 0; I < Around.size(); I++) {
    if (Around[I].Kind != sim::AccessKind::Write) continue;
    ASSERT_GT(I, 0u);
    EXPECT_EQ(Around[I - 1], PortRead(0x64, 1, Around[I - 1].Value));
    EXPECT_EQ(Around[I - 1].Value & 0x02, 0u) << "write " << I << " while the buffer was full";
  }
  EXPECT_EQ(Kbc->Overwritten(), 0u);
  Clock.Advance(sim::VirtualClock::Microseconds(GetParam().InputDelayUs));  // takes the last
  EXPECT_EQ(Kbc->Taken(), (std::vector<HostByte>{{true, 0x60}, {false, 0x61}, {true, 0x60},
                                                 {false, 0x30}}));
  EXPECT_EQ(Kbc->CommandByte(), 0x30);
}

INSTANTIATE_TEST_SUITE_P(HotKey, HotKeySlow, testing::ValuesIn(SLOW_CASES),
                         CaseName{});

// A controller whose input buffer never empties: the wait gives up after 10 ms, the rest
// of the programming is skipped, and the check goes on as for an absent controller.
struct StuckCase {
  const char *Name;
  uint32_t StuckAfter;  // bytes the controller takes before its input buffer sticks
  std::vector<sim::Access> Writes;
};

void PrintTo(const StuckCase &Case, std::ostream *Out) { *Out << Case.Name; }

const StuckCase STUCK_CASES[] = {
    {"BeforeTheCommand", 0, {PortWrite(0x64, 1, 0x60)}},
    {"BeforeTheCommandByte", 1, {PortWrite(0x64, 1, 0x60), PortWrite(0x60, 1, 0x61)}},
};

class HotKeyStuck : public HotKeyTest, public testing::WithParamInterface<StuckCase> {};

TEST_P(HotKeyStuck, WaitIsBoundedThenPollsAndClosingWritesFollow) {
  Kbc->StickInput(GetParam().StuckAfter);
  EXPECT_FALSE(Check());
  const CheckTrace T = Ports();
  EXPECT_EQ(WritesOf(T.Before), GetParam().Writes);
  ASSERT_EQ(T.Polls.size(), POLLS);
  // Each closing write is still made, after a wait bounded by status reads alone.
  ASSERT_EQ(T.After.size(), 2 * CLOSING_WAIT_READS + 2);
  EXPECT_EQ(T.After[CLOSING_WAIT_READS], CLOSING_WRITES[0]);
  EXPECT_EQ(T.After.back(), CLOSING_WRITES[1]);
  for (size_t I = 0; I < T.After.size(); I++) {
    if (I == CLOSING_WAIT_READS || I + 1 == T.After.size()) continue;
    ASSERT_EQ(T.After[I], PortRead(0x64, 1, T.After[I].Value)) << I;
    ASSERT_NE(T.After[I].Value & 0x02, 0u) << I;
  }
  // The wait's last timer reading, which gave up, comes right before the first stall's
  // readings: 10 ms after the wait began, a few ticks into the check.
  EXPECT_GE(T.Polls[0].StallStart, INPUT_TIMEOUT_TICKS);
  EXPECT_LT(T.Polls[0].StallStart, INPUT_TIMEOUT_TICKS + 16);
  EXPECT_EQ(T.Polls[0].StallTicks, STALL_TICKS + 1);
  for (size_t N = 1; N < T.Polls.size(); N++) EXPECT_EQ(T.Polls[N].StallTicks, STALL_TICKS);
}

INSTANTIATE_TEST_SUITE_P(HotKey, HotKeyStuck, testing::ValuesIn(STUCK_CASES),
                         CaseName{});

// A PM timer that does not count: the ACPI decode switched off or a port nothing
// answers (all ones), a counter stuck at any value, or one that stops during the check.
// Each stall gives up once the timer has read the same for longer than a counting one
// can, so the check still makes its fifteen polls and closing writes, answers from the
// keys it read, and ends in bounded time.
struct StoppedCase {
  const char *Name;
  bool NoTimer;                    // nothing at port 0x1808: it reads all ones
  std::optional<uint32_t> StopAt;  // stopped at this count before the check
  uint64_t StopAfterReadings;      // else: stops after this many readings
  bool StuckController;            // the 8042's input buffer never empties either
  bool Pressed;
};

void PrintTo(const StoppedCase &Case, std::ostream *Out) { *Out << Case.Name; }

const StoppedCase STOPPED_CASES[] = {
    {"NothingAtThePort", true, std::nullopt, 0, false, false},
    {"StuckAtZero", false, 0x000000, 0, false, true},
    {"StuckBelowTheWrap", false, 0xFFF000, 0, false, true},
    {"StuckAtAllOnes", false, 0xFFFFFF, 0, false, false},
    {"StopsInPollFive", false, std::nullopt, 4 * STALL_TICKS + 100, false, false},
    {"StuckControllerToo", false, 0x123456, 0, true, false},
};

class HotKeyStoppedTimer : public HotKeyTest, public testing::WithParamInterface<StoppedCase> {
 protected:
  HotKeyStoppedTimer() : HotKeyTest(true, !GetParam().NoTimer) {}
};

TEST_P(HotKeyStoppedTimer, FifteenPollsClosingWritesAndTheKeysRead) {
  const StoppedCase &Case = GetParam();
  if (Case.StopAt) {
    Timer->Stop(*Case.StopAt);
  } else if (!Case.NoTimer) {
    Timer->StopAfter(Case.StopAfterReadings);
  }
  if (Case.StuckController) Kbc->StickInput(0);
  // Stalls that end early put every poll well before its usual time: the keys come
  // early, Ctrl in the first poll and Home in the second.
  if (Case.Pressed) Kbc->Send(100, {CTRL, KEYPAD_HOME});

  EXPECT_EQ(Check(), Case.Pressed);

  // A poll is a status read right after a stall's timer readings (the input-buffer
  // waits read the timer once between two status reads).
  const std::vector<sim::Access> Ports = M.TraceOf(BusSpace::Port);
  const auto IsTimerReading = [](const sim::Access &A) { return A == PortRead(PM_TIMER, 4, A.Value); };
  size_t Polls = 0;
  for (size_t I = 2; I < Ports.size(); I++) {
    Polls += Ports[I] == PortRead(0x64, 1, Ports[I].Value) && IsTimerReading(Ports[I - 1]) &&
             IsTimerReading(Ports[I - 2]);
  }
  EXPECT_EQ(Polls, Case.Pressed ? 2u : POLLS);
  ASSERT_GE(Ports.size(), 3u);
  EXPECT_EQ(Ports.back(), CLOSING_WRITES[1]);
  EXPECT_EQ(Kbc->CommandByte(), Case.StuckController ? 0x03 : 0x30);
}

INSTANTIATE_TEST_SUITE_P(HotKey, HotKeyStoppedTimer, testing::ValuesIn(STOPPED_CASES),
                         CaseName{});

class HotKeyNoController : public HotKeyTest {
 protected:
  HotKeyNoController() : HotKeyTest(false) {}
};

TEST_F(HotKeyNoController, NoProgrammingFifteenPollsClosingWritesFalse) {
  EXPECT_FALSE(Check());
  const CheckTrace T = Ports();
  EXPECT_EQ(T.Before, std::vector<sim::Access>{PortRead(0x64, 1, 0xFF)});
  ExpectFifteenPollsAndClosed(T);
  for (const Poll &P : T.Polls) EXPECT_EQ(P.Byte, std::optional<uint8_t>(0xFF));
  // About 90 ms: fifteen stalls and a handful of accesses.
  EXPECT_GE(Clock.Now(), POLLS * STALL_TICKS);
  EXPECT_LT(Clock.Now(), POLLS * STALL_TICKS + 100);
}

// --- Through IsRecovery ------------------------------------------------------------------

TEST_F(HotKeyTest, HeldHotKeyRecoversBeforeTopSwapIsAsked) {
  constexpr uint16_t BIOS_CONTROL = 0xDC;
  Pch.Lpc().Set8(BIOS_CONTROL, 0x10);
  Pch.Function({0, 0x80, 31, 5}).Set8(BIOS_CONTROL, 0x10);
  SendDuringPoll(1, {CTRL, EXTENDED, KEYPAD_HOME});

  UINT32 BootPath = 0;
  EXPECT_EQ(IsRecovery(Bench.PeiServices(), &BootPath), EFI_SUCCESS);

  EXPECT_EQ(BootPath, BOOT_PATH_RECOVERY);
  EXPECT_EQ(M.Messages(), std::vector<std::string>{"Switch to recovery mode\r\n"});
  EXPECT_TRUE(M.TraceOf(BusSpace::Memory, 0xC00F80DC, 0xC00F80DC).empty());
  EXPECT_TRUE(Bench.HasPpi(EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID));
  EXPECT_EQ(Ports().Polls.size(), 3u);
}

}  // namespace
