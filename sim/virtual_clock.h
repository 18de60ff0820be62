// Virtual time of the machine, in ticks of the ACPI PM timer (3.579545 MHz). The clock
// does not run by itself: it moves when a device on it is accessed (the PM timer and
// the keyboard controller advance it by the access cost on every read and write), so a
// poll on one of them is what lets time pass. A limit turns a wait that would never end
// into an exception instead of a hung test.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace sim {

// Thrown when the clock is advanced past its limit.
class ClockLimitReached : public std::runtime_error {
 public:
  ClockLimitReached() : std::runtime_error("virtual clock ran past its limit") {}
};

class VirtualClock {
 public:
  static constexpr uint64_t HZ = 3579545;

  // Ticks in a number of microseconds, rounded down.
  static constexpr uint64_t Microseconds(uint64_t Us) { return Us * HZ / 1000000; }

  uint64_t Now() const { return Ticks; }
  // Ticks one device access lasts; 1 by default.
  uint32_t AccessCost() const { return Cost; }
  void SetAccessCost(uint32_t Ticks) { Cost = Ticks; }
  // Called by the devices on the clock, once per access.
  void Tick() { Advance(Cost); }
  void Advance(uint64_t By) {
    Ticks += By;
    if (Ticks > Limit) throw ClockLimitReached();
  }
  // The clock may not pass Ticks (absolute); no limit by default.
  void SetLimit(uint64_t At) { Limit = At; }

 private:
  uint64_t Ticks = 0;
  uint64_t Limit = std::numeric_limits<uint64_t>::max();
  uint32_t Cost = 1;
};

}  // namespace sim
