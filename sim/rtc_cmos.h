// The RTC and its battery-backed CMOS RAM. Ports 0x70/0x71 reach the 128-byte lower
// bank, whose first registers are the clock (BCD, 24-hour); bit 7 of the index is the
// NMI mask and not part of the register number. Ports 0x72/0x73 reach the 256-byte
// upper bank. Contents last as long as the device object, as battery-backed CMOS does.
#pragma once

#include <array>
#include <cstdint>

#include "sim/device.h"

namespace sim {

class Machine;

class RtcCmos : public Device {
 public:
  static constexpr uint16_t FIRST_PORT = 0x70;
  static constexpr uint32_t PORT_COUNT = 4;
  // Clock registers of the lower bank.
  static constexpr uint8_t SECONDS = 0x00;
  static constexpr uint8_t MINUTES = 0x02;
  static constexpr uint8_t HOURS = 0x04;
  static constexpr uint8_t DAY_OF_MONTH = 0x07;
  static constexpr uint8_t MONTH = 0x08;
  static constexpr uint8_t YEAR = 0x09;
  static constexpr uint8_t STATUS_B = 0x0B;
  static constexpr uint8_t STATUS_D = 0x0D;

  RtcCmos();

  // Sets the clock from plain numbers, stored in BCD as the RTC keeps them.
  void SetTime(uint8_t Month, uint8_t Day, uint8_t Hour, uint8_t Minute);
  // Raw lower-bank bytes (clock registers included), e.g. for values that are not BCD.
  uint8_t Lower(uint8_t Index) const { return LowerBank[Index & 0x7F]; }
  void SetLower(uint8_t Index, uint8_t Value) { LowerBank[Index & 0x7F] = Value; }
  uint8_t Upper(uint8_t Index) const { return UpperBank[Index]; }
  void SetUpper(uint8_t Index, uint8_t Value) { UpperBank[Index] = Value; }

  // Ports are offsets 0 to 3 from 0x70; wider accesses cover consecutive ports.
  uint32_t Read(uint32_t Offset, unsigned Width) override;
  void Write(uint32_t Offset, unsigned Width, uint32_t Value) override;

 private:
  uint8_t ReadPort(uint32_t Offset);
  void WritePort(uint32_t Offset, uint8_t Value);

  std::array<uint8_t, 128> LowerBank{};
  std::array<uint8_t, 256> UpperBank{};
  uint8_t LowerIndex = 0;  // as written, NMI mask bit included
  uint8_t UpperIndex = 0;
};

// Makes an RTC/CMOS device owned by M and maps it at ports 0x70 to 0x73.
RtcCmos &AddRtcCmos(Machine &M);

}  // namespace sim
