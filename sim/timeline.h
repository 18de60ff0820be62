// The machine's timeline: one stream of what happened, in order, each event stamped with
// the virtual time: hardware accesses, the Foundation calls the workbench reports, the
// points the module tells of (a condition called, its answer, the hot-key policy word it
// found) and the debug messages. Reads repeating one access (a poll) fold as they come
// into one event with a count, the first and last values and times, so a wait of
// millions of reads is one event. The stream is bounded: events past the bound are
// counted, not kept.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/host_bus.h"

namespace sim {

enum class EventKind : uint8_t {
  Read,
  Write,
  ConditionCalled,    // Subject: the condition's address
  ConditionAnswered,  // Subject: the condition's address; Value: its answer
  HotKeyPolicy,       // Subject: the table's address, 0 for none; Value: the policy word
  FoundationCall,     // Subject: the call's place in the Foundation's log
  Message,            // Subject: the message's index among the machine's messages
};

struct Event {
  EventKind Kind;
  BusSpace Space = BusSpace::Memory;  // accesses
  uint8_t Width = 0;                  // accesses, in bytes
  uint32_t Address = 0;               // accesses: the memory address or port
  uint32_t Subject = 0;               // marks, as the kind says
  uint32_t Value = 0;      // the value read (the first of a run) or written; marks, as said
  uint32_t LastValue = 0;  // reads: the last value of the run
  bool Varied = false;     // reads: the run's values were not all equal
  uint64_t Count = 1;      // accesses in the run
  uint64_t Time = 0;       // of the (first) access, or of the mark
  uint64_t LastTime = 0;   // of the run's last access
  bool IsAccess() const { return Kind == EventKind::Read || Kind == EventKind::Write; }
};

class Timeline {
 public:
  static constexpr size_t MAX_EVENTS = 1u << 20;

  // A read folds into the event before it when that is a read of the same space,
  // width and address; writes never fold.
  void Access(bool IsRead, BusSpace Space, unsigned Width, uint32_t Address, uint32_t Value, uint64_t Time) {
    // Inline: a poll's every read comes here, and most of them fold.
    if (IsRead && !Kept.empty()) {
      Event &Last = Kept.back();
      if (Last.Kind == EventKind::Read && Last.Address == Address && Last.Width == Width && Last.Space == Space) {
        Last.Varied = Last.Varied || Value != Last.Value;
        Last.LastValue = Value;
        Last.LastTime = Time;
        Last.Count++;
        return;
      }
    }
    Begin(IsRead, Space, Width, Address, Value, Time);
  }
  void Mark(EventKind Kind, uint32_t Subject, uint32_t Value, uint64_t Time);

  const std::vector<Event> &Events() const { return Kept; }
  uint64_t Dropped() const { return Lost; }
  void Clear() {
    Kept.clear();
    Lost = 0;
  }

 private:
  void Begin(bool IsRead, BusSpace Space, unsigned Width, uint32_t Address, uint32_t Value, uint64_t Time);
  void Add(const Event &E);

  std::vector<Event> Kept;
  uint64_t Lost = 0;
};

}  // namespace sim
