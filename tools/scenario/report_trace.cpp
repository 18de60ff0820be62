/*
 * Folds a call's raw event list into trace records, then renders those as text lines or JSON.
 * TraceOf walks the events once with a single index: a mark becomes one record, a stretch of
 * repeated accesses one Repeat record with a step per access of the round, and other accesses a
 * record each. Two helpers carry state along that walk, KeyBytes for the position among the bytes
 * read from the keyboard data port and a ListCursor for the conditions called, so events have to
 * reach them in order.
 */
#include "tools/scenario/report_trace.h"

#include <algorithm>
#include <cstdio>

#include "sim/virtual_clock.h"
#include "tools/scenario/conditions.h"
#include "tools/scenario/report_keys.h"
#include "tools/scenario/report_names.h"

namespace scenario {

namespace {
using Kind = TraceRecord::Kind;
constexpr size_t LONGEST_ROUND = 4;
constexpr uint64_t FEWEST_ROUNDS = 3;

// Two accesses that a poll repeats: the same register, for writes the same value, and
// runs of about the same length (a wait's single timer read and a stall's thousands are
// different steps).
bool SameStep(const sim::Event &A, const sim::Event &B) {
  if (!A.IsAccess() || A.Kind != B.Kind || A.Space != B.Space || A.Width != B.Width || A.Address != B.Address) return false;
  // Up to a factor of two still counts as the same step: counts of 1 and 2 match, 1 and 3 do not.
  if (std::max(A.Count, B.Count) > 2 * std::min(A.Count, B.Count)) return false;
  // Read values are not compared, because a polled status or timer may change between rounds.
  return A.Kind == sim::EventKind::Read || A.Value == B.Value;
}

// Rounds of Length events repeated from First on.
uint64_t RoundsAt(const std::vector<sim::Event> &E, size_t First, size_t Length) {
  // The round at First is counted unchecked, so the caller has to make sure Length events exist
  // there. With 7 events, First 0 and Length 2 the result is at most 3; the odd event is left
  // over.
  uint64_t Rounds = 1;
  while (First + (Rounds + 1) * Length <= E.size()) {
    const size_t Next = First + Rounds * Length;
    for (size_t J = 0; J < Length; J++) {
      // Later rounds are compared with the first one, not with their neighbour, so run lengths
      // cannot drift from round to round.
      if (!SameStep(E[First + J], E[Next + J])) return Rounds;
    }
    Rounds++;
  }
  return Rounds;
}

TraceRecord AccessRecord(const sim::Event &E, const sim::AccessNames &Names) {
  TraceRecord R;
  R.What = E.Kind == sim::EventKind::Read ? Kind::Read : Kind::Write;
  R.Time = E.Time;
  R.Space = E.Space == BusSpace::Memory ? "mem" : "port";
  R.Width = E.Width * 8u;
  R.Address = E.Address;
  R.Value = E.Value;
  R.LastValue = E.LastValue;
  R.Varied = E.Varied;
  R.Count = E.Count;
  R.Name = Names.Name(E.Space, E.Kind == sim::EventKind::Read, E.Address);
  return R;
}

// Step J of every round folded into one record.
TraceRecord RoundStep(const std::vector<sim::Event> &E, size_t First, size_t Length, uint64_t Rounds, size_t J,
                      const sim::AccessNames &Names) {
  TraceRecord R = AccessRecord(E[First + J], Names);
  // The loop starts at round 0 and adds the first round's count again, hence the reset.
  R.Count = 0;
  for (uint64_t Round = 0; Round < Rounds; Round++) {
    const sim::Event &Step = E[First + Round * Length + J];
    R.Count += Step.Count;
    // R.Value stays that of the first round. Single reads of 0x01, 0x01 and 0x00 in three rounds
    // give Count 3, Varied set and LastValue 0x00.
    R.Varied = R.Varied || Step.Varied || Step.Value != R.Value;
    R.LastValue = Step.LastValue;
  }
  return R;
}

std::string PolicyText(const sim::Event &E) {
  if (E.Subject == 0) return "hot-key policy: no PCH configuration table found";
  return "hot-key policy word " + Hex(E.Value, 4) + " read from the PCH configuration table";
}

// The bytes the 8042 served, in the order its data port was read.
class KeyBytes {
 public:
  explicit KeyBytes(const CallResult &C) {
    for (const auto &A : C.KeyboardAccesses) {
      if (A.Kind == sim::KeyboardController::HostAccessKind::DataRead) Bytes.push_back({A.Value, A.Set2});
    }
  }
  // The decoded byte of a single read of the data port, empty for anything else.
  std::string Next(const sim::Event &E) {
    if (E.Kind != sim::EventKind::Read || E.Space != BusSpace::Port || E.Address != sim::KeyboardController::DATA_PORT) {
      return "";
    }
    const size_t First = Taken;
    // Advances before the checks below and by the whole run, so the position stays right even when
    // nothing is decoded.
    Taken += E.Count;
    // A folded run has no single byte to show, and a value that differs from the logged byte gets
    // no key name.
    if (E.Count != 1 || First >= Bytes.size() || Bytes[First].Value != E.Value) return "";
    // A byte after the E0 prefix is read with it.
    const bool Extended = First > 0 && Bytes[First - 1].Value == SET1_EXTENDED && !Bytes[First - 1].Set2;
    // The prefix was already shown alone at its own read; it is joined again here so that E0 C7
    // reads as one key.
    if (Extended && !Bytes[First].Set2) return KeyBytesText({Bytes[First - 1], Bytes[First]});
    return KeyBytesText({Bytes[First]});
  }

 private:
  std::vector<KeyByte> Bytes;
  size_t Taken = 0;
};

TraceRecord MarkRecord(const sim::Event &E, const CallResult &C, ListCursor &Cursor) {
  TraceRecord R;
  R.Time = E.Time;
  switch (E.Kind) {
    case sim::EventKind::ConditionCalled: {
      const ListPlace Place = Cursor.Find(E.Subject);
      R.What = Kind::ConditionCalled;
      R.Name = ConditionName(E.Subject);
      R.Text = R.Name + " called (" + Place.List + " entry " + std::to_string(Place.Position) + ")";
      break;
    }
    case sim::EventKind::ConditionAnswered:
      R.What = Kind::ConditionAnswered;
      R.Name = ConditionName(E.Subject);
      R.Value = E.Value;
      R.Text = R.Name + " answered " + (E.Value != 0 ? "TRUE" : "FALSE");
      break;
    case sim::EventKind::HotKeyPolicy:
      R.What = Kind::HotKeyPolicy;
      // RecordJson takes a nonzero Address as the sign that a table was found.
      R.Address = E.Subject;
      R.Value = E.Value;
      R.Text = PolicyText(E);
      break;
    case sim::EventKind::FoundationCall:
      R.What = Kind::FoundationCall;
      // Subject is an index into the call log, which can hold fewer records than there were calls
      // marked.
      if (E.Subject < C.Records.size()) {
        R.Name = ServiceName(C.Records[E.Subject].Service);
        R.Text = FoundationCallText(C.Records[E.Subject]);
      } else {
        R.Text = "a Foundation call the Foundation's full log did not keep";
      }
      break;
    default:
      R.What = Kind::Message;
      R.Text = E.Subject < C.Messages.size() ? OneLine(C.Messages[E.Subject]) : "";
      R.Name = "message";
      break;
  }
  return R;
}

std::string ValueText(const TraceRecord &R) {
  // Four bits to a digit: a 16-bit access prints 4 digits, an 8-bit one 2.
  const int Digits = static_cast<int>(R.Width / 4);
  std::string Out = Hex(R.Value, Digits);
  if (R.Varied) Out += " .. " + Hex(R.LastValue, Digits);
  return Out;
}

// Three 8-bit port reads going from 0x01 to 0x00 print as "read8 port 0x64 x3 = 0x01 .. 0x00",
// then the name.
std::string AccessText(const TraceRecord &R) {
  std::string Out = (R.What == Kind::Read ? "read" : "write") + std::to_string(R.Width) + " " + R.Space + " " +
                    Hex(R.Address, R.Space == "mem" ? 8 : 0);
  if (R.Count > 1) Out += " x" + std::to_string(R.Count);
  Out += " = " + ValueText(R);
  if (!R.Name.empty()) Out += "  " + R.Name;
  return Out;
}

std::string TimeText(uint64_t Ticks) {
  char Text[24];
  snprintf(Text, sizeof(Text), "%9.3f ms", static_cast<double>(Ticks) * 1000.0 / sim::VirtualClock::HZ);
  return Text;
}

const char *KindWord(Kind K) {
  switch (K) {
    case Kind::Read: return "read";
    case Kind::Write: return "write";
    case Kind::ConditionCalled: return "condition_called";
    case Kind::ConditionAnswered: return "condition_answered";
    case Kind::HotKeyPolicy: return "hot_key_policy";
    case Kind::FoundationCall: return "foundation_call";
    case Kind::Message: return "message";
    case Kind::Repeat: return "repeat";
  }
  return "";
}

nlohmann::json RecordJson(const TraceRecord &R) {
  nlohmann::json Out = {{"time", static_cast<double>(R.Time) * 1e6 / sim::VirtualClock::HZ},  // microseconds
                        {"ticks", R.Time},
                        {"kind", KindWord(R.What)}};
  switch (R.What) {
    case Kind::Read:
    case Kind::Write: {
      const int Digits = static_cast<int>(R.Width / 4);
      Out.update({{"space", R.Space}, {"width", R.Width}, {"address", Hex(R.Address, R.Space == "mem" ? 8 : 4)},
                  {"value", Hex(R.Value, Digits)}, {"name", R.Name}});
      if (R.Count > 1) Out.update({{"count", R.Count}, {"last_value", Hex(R.LastValue, Digits)}});
      break;
    }
    case Kind::Repeat: {
      // Counts rounds here, while the count of a step inside the round is its accesses summed over
      // all rounds.
      Out["count"] = R.Count;
      nlohmann::json Round = nlohmann::json::array();
      for (const TraceRecord &Step : R.Round) Round.push_back(RecordJson(Step));
      Out["round"] = Round;
      break;
    }
    case Kind::ConditionAnswered: Out.update({{"name", R.Name}, {"answer", R.Value != 0}}); break;
    case Kind::HotKeyPolicy:
      Out["table_found"] = R.Address != 0;
      Out["value"] = R.Address != 0 ? nlohmann::json(Hex(R.Value, 4)) : nlohmann::json(nullptr);
      break;
    default:
      if (!R.Name.empty()) Out["name"] = R.Name;
      break;
  }
  if (!R.Text.empty()) Out["text"] = R.Text;
  return Out;
}
}  // namespace

std::vector<TraceRecord> TraceOf(const CallResult &C) {
  std::vector<TraceRecord> Out;
  ListCursor Cursor;
  KeyBytes Keys(C);
  const std::vector<sim::Event> &E = C.Events;
  for (size_t I = 0; I < E.size();) {
    if (!E[I].IsAccess()) {
      Out.push_back(MarkRecord(E[I++], C, Cursor));
      continue;
    }
    size_t Length = 0;
    uint64_t Rounds = 0;
    // The bound on I + L also meets RoundsAt's need for a whole first round.
    for (size_t L = 2; L <= LONGEST_ROUND && I + L <= E.size(); L++) {
      const uint64_t R = RoundsAt(E, I, L);
      // The length covering the most events wins and a tie keeps the shorter round: twelve
      // alternating accesses are 6 rounds of 2 and also 3 rounds of 4, and stay 6 of 2.
      if (R >= FEWEST_ROUNDS && R * L > Rounds * Length) std::tie(Length, Rounds) = std::pair(L, R);
    }
    if (Length == 0) {
      Out.push_back(AccessRecord(E[I], C.Names));
      const std::string Key = Keys.Next(E[I++]);
      if (!Key.empty()) Out.back().Name += ": " + Key;
      continue;
    }
    TraceRecord Repeat;
    Repeat.What = Kind::Repeat;
    Repeat.Time = E[I].Time;
    Repeat.Count = Rounds;
    for (size_t J = 0; J < Length; J++) Repeat.Round.push_back(RoundStep(E, I, Length, Rounds, J, C.Names));
    // The results are dropped but the calls are needed: without them later reads would be matched
    // with the wrong key bytes.
    for (size_t J = 0; J < Length * Rounds; J++) Keys.Next(E[I + J]);
    Out.push_back(Repeat);
    I += Length * Rounds;
  }
  return Out;
}

std::vector<std::string> TraceText(const std::vector<TraceRecord> &Trace) {
  std::vector<std::string> Out;
  for (const TraceRecord &R : Trace) {
    const std::string Time = TimeText(R.Time) + "  ";
    if (R.What == Kind::Repeat) {
      Out.push_back(Time + std::to_string(R.Count) + " rounds of:");
      // Blanks as wide as the time column put the steps under their heading.
      for (const TraceRecord &Step : R.Round) Out.push_back(std::string(Time.size(), ' ') + "  " + AccessText(Step));
    } else if (R.What == Kind::Read || R.What == Kind::Write) {
      Out.push_back(Time + AccessText(R));
    } else if (R.What == Kind::Message) {
      Out.push_back(Time + "message: " + R.Text);
    } else {
      Out.push_back(Time + R.Text);
    }
  }
  return Out;
}

nlohmann::json TraceJson(const std::vector<TraceRecord> &Trace) {
  nlohmann::json Out = nlohmann::json::array();
  for (const TraceRecord &R : Trace) Out.push_back(RecordJson(R));
  return Out;
}

}  // namespace scenario
