/*
 * Tests how the PCH is identified: the MCHBAR base, the series derived from the bus 0 LPC device
 * ID, and the number of the second PCH bus. The tests change the simulated hardware between calls
 * and check both the answers and the reads made, which shows that no result is kept from one call
 * to the next.
 */
#include "pch/pch_info.h"

#include "pch_fixture.h"

namespace {

using sim::MemRead;

TEST_F(PchTest, MchBarIsRegister48WithoutItsEnableBit) {
  for (const UINT32 Register : {0xFEDC0001u, 0xFEDC0000u}) {
    Pch.Host().SetMchBar(Register);
    M.ClearTrace();
    EXPECT_EQ(GetMchBar(), 0xFEDC0000u);
    EXPECT_EQ(M.Trace(), std::vector<sim::Access>{MemRead(0xC0000048, 4, Register)});
  }
}

TEST_F(PchTest, SeriesAndSecondBusFollowTheBus0DeviceId) {
  struct Case {
    UINT16 DeviceId;
    PchSeries Series;
    BOOLEAN SecondBus;
  };
  // 0xAE1F is still series 1 while the next ID, 0xAE20, is unrecognised. A second bus goes with
  // series 1 and 3 only.
  const Case Cases[] = {
      {0xAE1F, 1, TRUE},  {0xAE20, -1, FALSE}, {0x7E05, 0, FALSE}, {0xB700, 3, TRUE},
      {0x771F, 2, FALSE}, {0x2918, -1, FALSE}, {0xFFFF, -1, FALSE},
  };
  for (const Case &C : Cases) {
    Pch.LpcDeviceId(C.DeviceId);
    M.ClearTrace();
    EXPECT_EQ(GetPchSeries(), C.Series) << std::hex << C.DeviceId;
    EXPECT_EQ(HasSecondPchBus(), C.SecondBus) << std::hex << C.DeviceId;
    // The two functions each read the device ID for themselves, hence two equal reads.
    EXPECT_EQ(M.Trace(), std::vector<sim::Access>(2, MemRead(0xC00F8002, 2, C.DeviceId)));
  }
}

TEST_F(PchTest, AbsentLpcControllerGivesNoSeries) {
  M.Pci().Detach({0, 0, 31, 0});
  EXPECT_EQ(GetPchSeries(), PCH_SERIES_UNKNOWN);
  EXPECT_FALSE(HasSecondPchBus());
}

TEST_F(PchTest, SecondBusIsTheMchBarByteOneHigherOnVariant4) {
  struct Case {
    UINT8 Byte;
    UINT8 Variant;
    UINT8 Bus;
  };
  // The sum is kept in 8 bits, so 0xFF on variant 4 wraps to bus 0. Variant 5 adds nothing.
  const Case Cases[] = {{0x7F, 0, 0x7F}, {0x7F, 4, 0x80}, {0xFF, 4, 0x00}, {0x7F, 5, 0x7F}};
  for (const Case &C : Cases) {
    Pch.SecondBus(C.Byte).HostVariant(C.Variant);
    M.ClearTrace();
    EXPECT_EQ(GetSecondPchBus(), C.Bus);
    EXPECT_EQ(IsHostVariant4(), C.Variant == 4);
    // Entry 0 is the MCHBAR read that locates this byte at base 0xFED10000 plus 0x6DA8.
    EXPECT_EQ(M.Trace()[1], MemRead(0xFED16DA8, 1, C.Byte));
  }
}

TEST_F(PchTest, IdentificationReadsTheHardwareAtEveryCall) {
  EXPECT_EQ(GetPchSeries(), 0);
  Pch.Series(3);
  EXPECT_EQ(GetPchSeries(), 3);
  EXPECT_FALSE(IsHostVariant4());
  Pch.HostVariant(4);
  EXPECT_TRUE(IsHostVariant4());
}

}  // namespace
