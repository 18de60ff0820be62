#include "sim/timeline.h"

namespace sim {

void Timeline::Begin(bool IsRead, BusSpace Space, unsigned Width, uint32_t Address, uint32_t Value,
                     uint64_t Time) {
  Event E{IsRead ? EventKind::Read : EventKind::Write};
  E.Space = Space;
  E.Width = static_cast<uint8_t>(Width);
  E.Address = Address;
  E.Value = E.LastValue = Value;
  E.Time = E.LastTime = Time;
  Add(E);
}

void Timeline::Mark(EventKind Kind, uint32_t Subject, uint32_t Value, uint64_t Time) {
  Event E{Kind};
  E.Subject = Subject;
  E.Value = E.LastValue = Value;
  E.Time = E.LastTime = Time;
  Add(E);
}

void Timeline::Add(const Event &E) {
  if (Kept.size() >= MAX_EVENTS) {
    Lost++;
    return;
  }
  Kept.push_back(E);
}

}  // namespace sim
