/*
 * Derives the count from the clock instead of storing it: Base plus the current tick, cut to the
 * width by Mask, unless a stopped value overrides it.
 */
#include "sim/pm_timer.h"

#include <stdexcept>

#include "sim/machine.h"

namespace sim {

void PmTimer::SetWidth(unsigned Bits) {
  if (Bits != 24 && Bits != 32) throw std::invalid_argument("PM timer: 24 or 32 bits");
  // Taken under the old mask, then rebased under the new one so counting continues; going from 32
  // to 24 bits drops the top byte.
  const uint32_t Now = Count();
  Mask = Bits == 32 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  SetCount(Now);
}

uint32_t PmTimer::Count() const {
  if (Stopped) return StoppedValue;
  return (Base + static_cast<uint32_t>(Clock.Now())) & Mask;
}

void PmTimer::Stop(uint32_t Value) {
  Stopped = true;
  StoppedValue = Value & Mask;
  StopAtRead = UINT64_MAX;
}

void PmTimer::StopAfter(uint64_t Readings) {
  if (Readings == 0) {
    Stop(Count());
    return;
  }
  StopAtRead = ReadCount + Readings;
}

void PmTimer::SetCount(uint32_t Value) {
  // Unsigned wrap is intended: value 10 at tick 100 stores -90 modulo 2^32, and Count() gives 10
  // again.
  Base = (Value & Mask) - static_cast<uint32_t>(Clock.Now());
  if (Stopped) StoppedValue = Value & Mask;
}

// A narrower read sees the bytes of the count at its offset.
uint32_t PmTimer::Read(uint32_t Offset, unsigned Width) {
  const uint32_t Now = Count();
  const uint32_t Value = Now >> (8 * Offset);
  // Stops before the tick, so the frozen count equals the one this reading returns.
  if (++ReadCount == StopAtRead) Stop(Now);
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
