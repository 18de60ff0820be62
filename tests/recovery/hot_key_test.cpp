// The hot-key check: the gate (LastBoot and the policy word), the 8042 programming, the
// fifteen polls and the closing writes, read from the controller's own log (from the
// machine's port trace where no controller answers); the stall on its own is in
// hot_key_stall_test.cpp.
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
using HostAccess = sim::KeyboardController::HostAccess;
using HostByte = sim::KeyboardController::HostByte;
using Kind = sim::KeyboardController::HostAccessKind;

constexpr uint32_t INPUT_TIMEOUT_TICKS = 35795;  // 10 ms
constexpr size_t CLOSING_WAIT_READS = 0x10000;   // status reads before a closing write
constexpr uint32_t IO_ENABLES = 0xC00F8082;
// From the controller access before a poll to its status read: one access, then the
// stall's readings from the first to the last, 21480 ticks later.
constexpr uint64_t POLL_GAP = STALL_TICKS + 2;

// An access as the controller saw it, without its time.
struct Seen {
  Kind Access;
  uint8_t Value;
  bool operator==(const Seen &) const = default;
};

void PrintTo(const Seen &S, std::ostream *Out) {
  static const char *const NAMES[] = {"status read", "data read", "command write", "data write"};
  *Out << NAMES[static_cast<int>(S.Access)] << " " << std::hex << int{S.Value};
}

constexpr Seen StatusRead(uint8_t Value) { return {Kind::StatusRead, Value}; }
constexpr Seen CommandWrite(uint8_t Value) { return {Kind::CommandWrite, Value}; }
constexpr Seen DataWrite(uint8_t Value) { return {Kind::DataWrite, Value}; }
const std::vector<Seen> CLOSING_WRITES = {CommandWrite(0x60), DataWrite(0x30)};

bool IsWrite(const Seen &S) { return S.Access == Kind::CommandWrite || S.Access == Kind::DataWrite; }

// One poll in the controller's log: its status read (the byte read right after it goes
// with it), and the time since the controller's access before it.
struct Poll {
  uint64_t At;   // time of the status read
  uint64_t Gap;  // since the access before
};

// The controller's log of one check: the accesses before the first poll, the polls and
// every access after the last poll. A poll's status read follows the stall's timer
// readings; the input-buffer waits read the timer at most once between two accesses.
struct CheckLog {
  std::vector<Seen> Before;
  std::vector<Poll> Polls;
  std::vector<Seen> After;
};

CheckLog CutAtPolls(const std::vector<HostAccess> &Log) {
  CheckLog L;
  for (size_t I = 0; I < Log.size(); I++) {
    const HostAccess &A = Log[I];
    const uint64_t Gap = I == 0 ? 0 : A.At - Log[I - 1].At;
    if (A.Kind == Kind::StatusRead && Gap > 2) {
      L.Polls.push_back({A.At, Gap});
      if (I + 1 < Log.size() && Log[I + 1].Kind == Kind::DataRead) I++;
    } else {
      (L.Polls.empty() ? L.Before : L.After).push_back({A.Kind, A.Value});
    }
  }
  return L;
}

std::vector<Seen> WritesOf(const std::vector<Seen> &Accesses) {
  std::vector<Seen> Out;
  std::copy_if(Accesses.begin(), Accesses.end(), std::back_inserter(Out), IsWrite);
  return Out;
}

class HotKeyTest : public testing::Test, public HotKeyBench {
 protected:
  explicit HotKeyTest(bool WithController = true, bool WithTimer = true)
      : HotKeyBench(WithController, WithTimer) {}

  // A platform that polls: LastBoot absent.
  void SetUp() override { SetLastBoot(std::nullopt); }
  bool Check() { return IsRecoveryHotKeyPressed(Bench.PeiServices()) != FALSE; }
  CheckLog Log() const { return CutAtPolls(Kbc->Log()); }
  bool TouchedDecode() const {
    return !M.TraceOf(BusSpace::Memory, 0xC00F8080, 0xC00F8083).empty();
  }
  // The polls ran in full, each after a whole stall, and the controller was closed.
  void ExpectFifteenPollsAndClosed(const CheckLog &L) {
    EXPECT_EQ(L.Polls.size(), POLLS);
    ExpectWholeStalls(L);
    ExpectClosed(L.After);
  }
  static void ExpectWholeStalls(const CheckLog &L) {
    for (const Poll &P : L.Polls) EXPECT_EQ(P.Gap, POLL_GAP) << "poll at " << P.At;
  }
  // The closing writes, each once a status read showed the input buffer empty.
  static void ExpectClosed(const std::vector<Seen> &After) {
    ASSERT_EQ(After.size(), 4u);
    for (size_t I : {0u, 2u}) {
      EXPECT_EQ(After[I].Access, Kind::StatusRead);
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
    ExpectFifteenPollsAndClosed(Log());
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

// No services table, or a pointer to none: no variable PPI can be found, so no poll.
TEST_F(HotKeyTest, WithoutAServicesTableTheAnswerIsFalseAndNothingIsTouched) {
  SetPolicy(POLICY_POLL_ALWAYS);
  SendDuringPoll(1, {CTRL, KEYPAD_HOME});
  const EFI_PEI_SERVICES *None = nullptr;
  EXPECT_FALSE(IsRecoveryHotKeyPressed(nullptr));
  EXPECT_FALSE(IsRecoveryHotKeyPressed(&None));
  EXPECT_TRUE(Bench.LocatePpiCalls().empty());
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

  const CheckLog L = Log();
  EXPECT_EQ(L.Before, (std::vector<Seen>{StatusRead(0x10 | Sys | Obf), CommandWrite(0x60),
                                         StatusRead(0x18 | Sys | Obf),
                                         DataWrite(Case.CommandByte),
                                         StatusRead(0x10 | Sys | Obf)}));
  ExpectFifteenPollsAndClosed(L);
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

  const CheckLog L = Log();
  EXPECT_EQ(L.Polls.size(), Case.Polls);
  ExpectWholeStalls(L);
  ExpectClosed(L.After);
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
  const CheckLog L = Log();
  EXPECT_EQ(L.Polls.size(), GetParam().Pressed ? 5u : POLLS);
  EXPECT_EQ(WritesOf(L.Before), (std::vector<Seen>{CommandWrite(0x60), DataWrite(0x61)}));
  EXPECT_EQ(WritesOf(L.After), CLOSING_WRITES);
  // Each write came right after a status read showing the input buffer empty.
  std::vector<Seen> Around = L.Before;
  Around.insert(Around.end(), L.After.begin(), L.After.end());
  for (size_t I = 0; I < Around.size(); I++) {
    if (!IsWrite(Around[I])) continue;
    ASSERT_GT(I, 0u);
    EXPECT_EQ(Around[I - 1].Access, Kind::StatusRead) << "write " << I;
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
  std::vector<Seen> Writes;
};

void PrintTo(const StuckCase &Case, std::ostream *Out) { *Out << Case.Name; }

const StuckCase STUCK_CASES[] = {
    {"BeforeTheCommand", 0, {CommandWrite(0x60)}},
    {"BeforeTheCommandByte", 1, {CommandWrite(0x60), DataWrite(0x61)}},
};

class HotKeyStuck : public HotKeyTest, public testing::WithParamInterface<StuckCase> {};

TEST_P(HotKeyStuck, WaitIsBoundedThenPollsAndClosingWritesFollow) {
  Kbc->StickInput(GetParam().StuckAfter);
  EXPECT_FALSE(Check());
  const CheckLog L = Log();
  EXPECT_EQ(WritesOf(L.Before), GetParam().Writes);
  ASSERT_EQ(L.Polls.size(), POLLS);
  // Each closing write is still made, after a wait bounded by status reads alone.
  ASSERT_EQ(L.After.size(), 2 * CLOSING_WAIT_READS + 2);
  EXPECT_EQ(L.After[CLOSING_WAIT_READS], CLOSING_WRITES[0]);
  EXPECT_EQ(L.After.back(), CLOSING_WRITES[1]);
  for (size_t I = 0; I < L.After.size(); I++) {
    if (I == CLOSING_WAIT_READS || I + 1 == L.After.size()) continue;
    ASSERT_EQ(L.After[I].Access, Kind::StatusRead) << I;
    ASSERT_NE(L.After[I].Value & 0x02, 0u) << I;
  }
  // The wait's last timer reading, which gave up, comes right before the first stall's
  // readings: 10 ms after the wait began, a few ticks into the check.
  const uint64_t FirstStallStart = L.Polls[0].At - POLL_GAP;
  EXPECT_GE(FirstStallStart, INPUT_TIMEOUT_TICKS);
  EXPECT_LT(FirstStallStart, INPUT_TIMEOUT_TICKS + 16);
  EXPECT_EQ(L.Polls[0].Gap, POLL_GAP + 1);
  for (size_t N = 1; N < L.Polls.size(); N++) EXPECT_EQ(L.Polls[N].Gap, POLL_GAP);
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

  const CheckLog L = Log();
  EXPECT_EQ(L.Polls.size(), Case.Pressed ? 2u : POLLS);
  EXPECT_EQ(WritesOf(L.After), CLOSING_WRITES);
  // Nothing reaches the ports after the closing writes.
  EXPECT_EQ(M.TraceOf(BusSpace::Port).back(), PortWrite(0x60, 1, 0x30));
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
  // The ports read all ones: the first status read, then fifteen polls of a status read
  // showing a byte and the data read of it, then the closing writes and nothing else.
  std::vector<sim::Access> Expected = {PortRead(0x64, 1, 0xFF)};
  for (uint32_t N = 0; N < POLLS; N++) {
    Expected.insert(Expected.end(), {PortRead(0x64, 1, 0xFF), PortRead(0x60, 1, 0xFF)});
  }
  Expected.insert(Expected.end(), {PortWrite(0x64, 1, 0x60), PortWrite(0x60, 1, 0x30)});
  EXPECT_EQ(M.TraceOf(BusSpace::Port, 0x60, 0x64), Expected);
  // Each poll after a whole stall: its readings from the first to the last, 21480 ticks.
  EXPECT_EQ(Timer->Reads(), POLLS * (STALL_TICKS + 1));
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
  EXPECT_EQ(Log().Polls.size(), 3u);
}

}  // namespace
