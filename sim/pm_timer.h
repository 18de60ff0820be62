// The ACPI power-management timer at port 0x1808: a read-only up-counter on the
// machine's virtual clock that wraps to 0 after all ones of its width, 24 bits (the
// PCH's) or 32 (ACPI's extended timer). Every access costs one access of the clock,
// so a stall polling the timer sees it advance by the access cost between readings.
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
  uint32_t Count() const { return (Base + static_cast<uint32_t>(Clock.Now())) & Mask; }
  uint64_t Reads() const { return ReadCount; }

  uint32_t Read(uint32_t Offset, unsigned Width) override;
  void Write(uint32_t Offset, unsigned Width, uint32_t Value) override;

 private:
  VirtualClock &Clock;
  uint32_t Base = 0;  // count at clock tick 0
  uint32_t Mask = 0x00FFFFFF;
  uint64_t ReadCount = 0;
};

// Makes a PM timer of M on Clock and maps it at ports 0x1808 to 0x180B.
PmTimer &AddPmTimer(Machine &M, VirtualClock &Clock);

}  // namespace sim
