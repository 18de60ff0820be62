/*
 * Models the CMOS as two index/data port pairs, each with its own bank and its own remembered
 * index. An access of any width is split into single-port steps by Read and Write, which hand them
 * to ReadPort and WritePort. A data access uses the index last written to its pair and leaves it
 * unchanged, so the index must be set first.
 */
#include "sim/rtc_cmos.h"

#include "sim/machine.h"

namespace sim {

namespace {
constexpr uint32_t LOWER_INDEX = 0;
constexpr uint32_t LOWER_DATA = 1;
constexpr uint32_t UPPER_INDEX = 2;
constexpr uint32_t UPPER_DATA = 3;
constexpr uint8_t NMI_MASK = 0x80;
constexpr uint8_t STATUS_B_24_HOUR = 0x02;  // BCD mode: the data-mode bit 2 clear
constexpr uint8_t STATUS_D_RAM_VALID = 0x80;

// Tens go in the high nibble: 59 becomes 0x59. Two digits fit, so inputs are 0 to 99.
uint8_t ToBcd(uint8_t Value) { return static_cast<uint8_t>(((Value / 10) << 4) | (Value % 10)); }
}  // namespace

RtcCmos::RtcCmos() {
  LowerBank[STATUS_B] = STATUS_B_24_HOUR;
  LowerBank[STATUS_D] = STATUS_D_RAM_VALID;
}

void RtcCmos::SetTime(uint8_t Month, uint8_t Day, uint8_t Hour, uint8_t Minute) {
  LowerBank[MONTH] = ToBcd(Month);
  LowerBank[DAY_OF_MONTH] = ToBcd(Day);
  LowerBank[HOURS] = ToBcd(Hour);
  LowerBank[MINUTES] = ToBcd(Minute);
}

uint8_t RtcCmos::ReadPort(uint32_t Offset) {
  switch (Offset) {
    case LOWER_INDEX: return LowerIndex;
    // Without the mask bit, index 0x8B selects register 0x0B and stays within the 128-byte bank.
    case LOWER_DATA: return LowerBank[LowerIndex & ~NMI_MASK];
    case UPPER_INDEX: return UpperIndex;
    case UPPER_DATA: return UpperBank[UpperIndex];
    default: return 0xFF;
  }
}

void RtcCmos::WritePort(uint32_t Offset, uint8_t Value) {
  switch (Offset) {
    case LOWER_INDEX: LowerIndex = Value; break;
    case LOWER_DATA: LowerBank[LowerIndex & ~NMI_MASK] = Value; break;
    case UPPER_INDEX: UpperIndex = Value; break;
    case UPPER_DATA: UpperBank[UpperIndex] = Value; break;
    default: break;
  }
}

uint32_t RtcCmos::Read(uint32_t Offset, unsigned Width) {
  uint32_t Value = 0;
  for (unsigned Byte = 0; Byte < Width; Byte++) {
    Value |= static_cast<uint32_t>(ReadPort(Offset + Byte)) << (8 * Byte);
  }
  return Value;
}

void RtcCmos::Write(uint32_t Offset, unsigned Width, uint32_t Value) {
  // Ascending order matters: a 2-byte write of 0x1204 at offset 0 first selects register 4, then
  // stores 0x12 there.
  for (unsigned Byte = 0; Byte < Width; Byte++) {
    WritePort(Offset + Byte, static_cast<uint8_t>(Value >> (8 * Byte)));
  }
}

RtcCmos &AddRtcCmos(Machine &M) {
  RtcCmos &Rtc = M.Make<RtcCmos>();
  M.MapPorts(RtcCmos::FIRST_PORT, RtcCmos::PORT_COUNT, Rtc);
  return Rtc;
}

}  // namespace sim
