/*
 * Drives the two CMOS banks of the simulated RTC through their index and data port pairs,
 * 0x70/0x71 for the lower bank and 0x72/0x73 for the upper, and compares the results with the
 * device's direct accessors. The index must be written before the data port is used.
 */
#include "sim/rtc_cmos.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "sim/machine.h"

namespace {

TEST(RtcCmos, ClockRegistersHoldBcdAndTheNmiMaskBitIsNotPartOfTheIndex) {
  sim::Machine M;
  sim::RtcCmos &Rtc = sim::AddRtcCmos(M);
  sim::ScopedMachine Installed(M);
  Rtc.SetTime(12, 31, 23, 59);
  const struct {
    uint8_t Register;
    uint8_t Bcd;
  } Cases[] = {{0x08, 0x12}, {0x07, 0x31}, {0x04, 0x23}, {0x02, 0x59}};
  for (const auto &C : Cases) {
    IoWrite8(IO_PORT{0x70}, C.Register);
    EXPECT_EQ(IoRead8(IO_PORT{0x71}), C.Bcd);
    // Bit 7 of port 0x70 is the NMI mask, so 0x88 must select register 0x08 just as 0x08 does.
    IoWrite8(IO_PORT{0x70}, C.Register | 0x80);
    EXPECT_EQ(IoRead8(IO_PORT{0x71}), C.Bcd) << "with NMI masked";
  }
  IoWrite8(IO_PORT{0x70}, 0x80 | 0x40);
  IoWrite8(IO_PORT{0x71}, 0xA5);
  EXPECT_EQ(Rtc.Lower(0x40), 0xA5);
}

TEST(RtcCmos, UpperBankIsSeparateFromTheLowerAndKeepsItsBytes) {
  sim::Machine M;
  sim::RtcCmos &Rtc = sim::AddRtcCmos(M);
  sim::ScopedMachine Installed(M);
  for (unsigned Index = 0; Index < 256; Index++) {
    IoWrite8(IO_PORT{0x72}, static_cast<uint8_t>(Index));
    // The XOR gives each index a different byte, so two indexes sharing one cell would show.
    IoWrite8(IO_PORT{0x73}, static_cast<uint8_t>(Index ^ 0x5A));
  }
  EXPECT_EQ(Rtc.Upper(0x00), 0x5A);
  EXPECT_EQ(Rtc.Upper(0xFF), 0xA5);
  EXPECT_EQ(Rtc.Lower(0x00), 0x00) << "upper-bank writes leave the lower bank";
  Rtc.SetUpper(0x98, 0x01);
  IoWrite8(IO_PORT{0x70}, 0x18);  // the lower index moves; the upper one stays
  // In this bank bit 7 belongs to the index: dropping it would select 0x18, which holds 0x42 from
  // the loop above.
  IoWrite8(IO_PORT{0x72}, 0x98);
  EXPECT_EQ(IoRead8(IO_PORT{0x73}), 0x01);
  EXPECT_EQ(IoRead8(IO_PORT{0x73}), 0x01) << "a read leaves the index where it is";
}

}  // namespace
