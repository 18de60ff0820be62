#include "sim/pm_timer.h"

#include <stdexcept>

#include "sim/machine.h"

namespace sim {

void PmTimer::SetWidth(unsigned Bits) {
  if (Bits != 24 && Bits != 32) throw std::invalid_argument("PM timer: 24 or 32 bits");
  const uint32_t Now = Count();
  Mask = Bits == 32 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  SetCount(Now);
}

void PmTimer::SetCount(uint32_t Value) {
  Base = (Value & Mask) - static_cast<uint32_t>(Clock.Now());
}

// A narrower read sees the bytes of the count at its offset.
uint32_t PmTimer::Read(uint32_t Offset, unsigned Width) {
  const uint32_t Value = Count() >> (8 * Offset);
  ++ReadCount;
  Clock.Tick();
  return Value & AllOnes(Width);
}

void PmTimer::Write(uint32_t, unsigned, uint32_t) { Clock.Tick(); }

PmTimer &AddPmTimer(Machine &M, VirtualClock &Clock) {
  PmTimer &Timer = M.Make<PmTimer>(Clock);
  M.MapPorts(PmTimer::PORT, PmTimer::PORT_COUNT, Timer);
  return Timer;
}

}  // namespace sim
