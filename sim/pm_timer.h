// The ACPI power-management timer at port 0x1808: a read-only up-counter on the
// machine's virtual clock that wraps to 0 after all ones of its width, 24 bits (the
// PCH's) or 32 (ACPI's extended timer). Every access costs one access of the clock,
// so a stall polling the timer sees it advance by the access cost between readings.
// Stopped, it reads one constant value while the clock goes on, as a timer whose ACPI
// decode was switched off or whose counter is stuck.
#pragma once

#include <cstdint>

#include "sim/device.h"
#include "sim/virtual_clock.h"

namespace sim {

class Machine;

class PmTimer : public Device {
 public:
  static constexpr uint16_t PORT = 0x1808;
  static constexpr uint32_t PORT_COUNT = 4;

  explicit PmTimer(VirtualClock &Clock) : Clock(Clock) {}

  // 24 (default) or 32.
  void SetWidth(unsigned Bits);
  // The count at this moment of the clock; it counts on from there.
  void SetCount(uint32_t Value);
  uint32_t Count() const;
  uint64_t Reads() const { return ReadCount; }

  // Stopped mode: from now on every reading gives Value (within the width).
  void Stop(uint32_t Value);
  // Counts on for Readings more readings, then stops at the count the last of them gave.
  void StopAfter(uint64_t Readings);
  bool IsStopped() const { return Stopped; }

  uint32_t Read(uint32_t Offset, unsigned Width) override;
  void Write(uint32_t Offset, unsigned Width, uint32_t Value) override;

 private:
  VirtualClock &Clock;
  uint32_t Base = 0;  // count at clock tick 0
  uint32_t Mask = 0x00FFFFFF;
  uint64_t ReadCount = 0;
  bool Stopped = false;
  uint32_t StoppedValue = 0;
  uint64_t StopAtRead = UINT64_MAX;  // the reading after which the count stops
};

// Makes a PM timer of M on Clock and maps it at ports 0x1808 to 0x180B.
PmTimer &AddPmTimer(Machine &M, VirtualClock &Clock);

}  // namespace sim
