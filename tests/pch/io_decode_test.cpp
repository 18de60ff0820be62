#include "pch/io_decode.h"

#include <functional>

#include "pch_fixture.h"

namespace {

using sim::MemRead;
using sim::MemWrite;

// The host copies sit at MCHBAR 0xFED10000 plus 0x7A74 and 0x7A70. They are written as 32 bits
// although the controller registers are 16 bits wide.
constexpr UINT32 ENABLES_COPY = 0xFED17A74;
constexpr UINT32 RANGES_COPY = 0xFED17A70;

class IoDecodeTest : public PchTest {
 protected:
  // Access keeps a pointer to Controller, so both are fixture members and live equally long.
  IoDecodeTest() {
    InitP2sbController(&Controller);
    InitPcrAccess(&Controller, &Access);
  }
  P2sbController Controller;
  PcrAccess Access;
};

// Each case starts from the enables in register 0x82, adds keyboard bit 0x0400 and the bits of
// each present target, and expects the result at every copy. For example, 0x0003 becomes 0x0403. A
// second bus is written for series 1 and 3 alone, and on host variant 4 its number is the stored
// byte plus one, so 0x7F gives the window address 0xC80F8082 instead of 0xC7FF8082.
TEST_F(IoDecodeTest, KeyboardDecodeReachesEveryDecodePathOfThePlatform) {
  struct Case {
    const char *Platform;
    std::function<void(sim::PchPlatform &)> Build;
    std::vector<sim::Access> Writes;
  };
  const Case Cases[] = {
      {"series 0, nothing present",
       [](sim::PchPlatform &P) { P.Lpc().Set16(0x82, 0x0003); },
       {MemWrite(ENABLES_COPY, 4, 0x0403), MemWrite(0xC00F8082, 2, 0x0403)}},
      {"keyboard already decoded", [](sim::PchPlatform &P) { P.Lpc().Set16(0x82, 0x0403); }, {}},
      {"series 1, second bus 0x7F",
       [](sim::PchPlatform &P) { P.Series(1).SecondBus(0x7F); },
       {MemWrite(ENABLES_COPY, 4, 0x0400), MemWrite(0xC00F8082, 2, 0x0400),
        MemWrite(0xC7FF8082, 2, 0x0400)}},
      {"series 3, second bus 0x7F on a variant-4 host",
       [](sim::PchPlatform &P) { P.Series(3).SecondBus(0x7F).HostVariant(4); },
       {MemWrite(ENABLES_COPY, 4, 0x0400), MemWrite(0xC00F8082, 2, 0x0400),
        MemWrite(0xC80F8082, 2, 0x0400)}},
      {"series 2 ignores the second bus byte",
       [](sim::PchPlatform &P) { P.Series(2).SecondBus(0x7F); },
       {MemWrite(ENABLES_COPY, 4, 0x0400), MemWrite(0xC00F8082, 2, 0x0400)}},
      {"unrecognised series ignores the second bus byte",
       [](sim::PchPlatform &P) { P.Series(-1).SecondBus(0x7F); },
       {MemWrite(ENABLES_COPY, 4, 0x0400), MemWrite(0xC00F8082, 2, 0x0400)}},
      {"target 1 present adds its bits, its own register untouched",
       [](sim::PchPlatform &P) {
         // The keyboard bit is already set here, but the present target's 0x1000 is missing from
         // the enables, so 0x0403 becomes 0x1403 and is written.
         P.Series(1).SecondBus(0x40).DecodeTarget(1, 0x1000);
         P.Lpc().Set16(0x82, 0x0403);
       },
       {MemWrite(ENABLES_COPY, 4, 0x1403), MemWrite(0xC00F8082, 2, 0x1403),
        MemWrite(0xC40F8082, 2, 0x1403)}},
      {"all three targets present",
       [](sim::PchPlatform &P) {
         // The keyboard bit and the three targets add up: 0x0400 | 0x1000 | 0x0020 | 0x0008 =
         // 0x1428.
         P.DecodeTarget(1, 0x1000).DecodeTarget(2, 0x0020).DecodeTarget(3, 0x0008);
       },
       {MemWrite(ENABLES_COPY, 4, 0x1428), MemWrite(0xC00F8082, 2, 0x1428)}},
      {"variant 5 has no additional targets",
       [](sim::PchPlatform &P) { P.HostVariant(5).DecodeTarget(1, 0x1000).DecodeTarget(3, 8); },
       {MemWrite(ENABLES_COPY, 4, 0x0400), MemWrite(0xC00F8082, 2, 0x0400)}},
  };
  for (const Case &C : Cases) {
    sim::Machine Fresh;
    sim::PchPlatform Platform(Fresh);
    C.Build(Platform);
    // Installed after Build, and declared last so that it is destroyed before the platform and the
    // machine it refers to.
    sim::ScopedMachine Use(Fresh);
    EnableKeyboardDecode();
    std::vector<sim::Access> Writes;
    for (const sim::Access &A : Fresh.TraceOf(BusSpace::Memory)) {
      if (A.Kind == sim::AccessKind::Write) Writes.push_back(A);
    }
    EXPECT_EQ(Writes, C.Writes) << C.Platform;
  }
}

// The whole trace, reads and writes in order, on a platform with a second PCH bus and
// target 1 present: the second controller is only written, never read, and the host
// copies are written blind.
TEST_F(IoDecodeTest, KeyboardDecodeTraceWithASecondBus) {
  Pch.Series(1).SecondBus(0x7F).DecodeTarget(1, 0x1000);
  Pch.Lpc().Set16(0x82, 0x0003);
  EnableKeyboardDecode();
  const sim::Access LpcDid = MemRead(0xC00F8002, 2, 0xAE01);     // series 1
  const sim::Access MchBar = MemRead(0xC0000048, 4, 0xFED10001);  // enabled, at 0xFED10000
  const sim::Access SecondBus = MemRead(0xFED16DA8, 1, 0x7F);
  const sim::Access HostVariant = MemRead(0xC00000FC, 1, 0x00);
  const std::vector<sim::Access> Expected = {
      // The decode ranges, found as they are to be: nothing written.
      MemRead(0xC00F8080, 2, 0x0000), LpcDid, MchBar, SecondBus, HostVariant,
      MemRead(0xC00F8080, 2, 0x0000),
      // The enables, then each target's presence bit (port 0x6D through the sideband
      // window) and, for the present target 1, its enables on bus 0.
      MemRead(0xC00F8082, 2, 0x0003), LpcDid, MchBar, SecondBus, HostVariant,
      MemRead(0xC00F8082, 2, 0x0003),
      HostVariant, MemRead(0xE06DC210, 4, 0x1000), MemRead(0xC00F80A0, 2, 0x1000),
      HostVariant, MemRead(0xE06DC218, 4, 0x0000),
      HostVariant, MemRead(0xE06DC21C, 4, 0x0000),
      // Host copy, bus 0, the second bus.
      MchBar, MemWrite(ENABLES_COPY, 4, 0x1403), MemWrite(0xC00F8082, 2, 0x1403),
      MemWrite(0xC7FF8082, 2, 0x1403)};
  EXPECT_EQ(M.Trace(), Expected);
}

// All ones read back equal to what would be written: nothing changes.
TEST_F(IoDecodeTest, AbsentLpcControllerGetsNothingWritten) {
  M.Pci().Detach({0, 0, 31, 0});
  EnableKeyboardDecode();
  EXPECT_TRUE(Writes().empty());
}

// On variant 5 the targets' presence bits are not even read, so target 2's 0x0020 stays out of the
// enables. The address range checked is the sideband window through which those bits would be
// read.
TEST_F(IoDecodeTest, VariantFiveLeavesThePcrRegistersUnread) {
  Pch.HostVariant(5).DecodeTarget(2, 0x0020);
  EnableKeyboardDecode();
  EXPECT_TRUE(M.TraceOf(BusSpace::Memory, 0xE0000000, 0xEFFFFFFF).empty());
  EXPECT_EQ(Pch.Lpc().IoEnables(), 0x0400);
}

TEST_F(IoDecodeTest, PresenceComesFromPort6DBits) {
  // Everything but bit 12 is set, so target 1 counts as absent on that bit alone. Targets 2 and 3
  // use bit 0 of their own registers, and 0xFFFFFFFE leaves target 3 absent in the same way.
  Pch.Sideband().SetPcr32(0x6D, 0xC210, ~(1u << 12));
  Pch.Sideband().SetPcr32(0x6D, 0xC218, 0x00000001);
  Pch.Sideband().SetPcr32(0x6D, 0xC21C, 0xFFFFFFFE);
  EXPECT_FALSE(IsDecodeTargetPresent(1, &Access));
  EXPECT_TRUE(IsDecodeTargetPresent(2, &Access));
  EXPECT_FALSE(IsDecodeTargetPresent(3, &Access));
  EXPECT_EQ(M.Trace(), (std::vector<sim::Access>{
                           MemRead(0xC00000FC, 1, 0), MemRead(0xE06DC210, 4, ~(1u << 12)),
                           MemRead(0xC00000FC, 1, 0), MemRead(0xE06DC218, 4, 1),
                           MemRead(0xC00000FC, 1, 0), MemRead(0xE06DC21C, 4, 0xFFFFFFFE)}));
}

// For target 0 the old enables are replaced, not merged: 0x1C03 is dropped and 0x0400 | 0x0021 =
// 0x0421 is written. EnableKeyboardDecode keeps the old bits because it reads them first and
// passes them in with its own.
TEST_F(IoDecodeTest, TargetZeroKeepsOnlyValueAndThePresentTargetsBits) {
  Pch.DecodeTarget(2, 0x0021);
  Pch.Lpc().Set16(0xA0, 0x1000);  // target 1 not present: its bits do not count
  Pch.Lpc().Set16(0x82, 0x1C03);
  SetIoDecodeEnables(0, 0x0400, &Access);
  EXPECT_EQ(Pch.Lpc().IoEnables(), 0x0421);
  EXPECT_EQ(Pch.MchBar().CopyWrites(),
            (std::vector<sim::MchBarBlock::CopyWrite>{{0x7A74, 4, 0x0421}}));
}

// For an additional target the enables are merged: 0x0403 | 0x0030 = 0x0433. They go to all three
// places before the target's own register at offset 0x200 is written on both buses.
TEST_F(IoDecodeTest, AdditionalTargetGetsItsValueAfterTheIoEnables) {
  Pch.Series(1).SecondBus(0x7F).DecodeTarget(2, 0x0001);
  Pch.Lpc().Set16(0x82, 0x0403);
  SetIoDecodeEnables(2, 0x0030, &Access);
  EXPECT_EQ(Writes(), (std::vector<sim::Access>{
                          MemWrite(ENABLES_COPY, 4, 0x0433), MemWrite(0xC00F8082, 2, 0x0433),
                          MemWrite(0xC7FF8082, 2, 0x0433), MemWrite(0xC00F8200, 2, 0x0030),
                          MemWrite(0xC7FF8200, 2, 0x0030)}));
}

TEST_F(IoDecodeTest, AdditionalTargetAlreadyHoldingValueWritesNothing) {
  Pch.DecodeTarget(1, 0x1000);
  // The target's own register decides. It already holds 0x1000, so the I/O enables are left alone
  // too, although they lack that bit.
  SetIoDecodeEnables(1, 0x1000, &Access);
  EXPECT_TRUE(Writes().empty());
}

// A target that is not present still gets its register, and the I/O enables gain Value.
TEST_F(IoDecodeTest, AbsentAdditionalTargetIsWrittenAsAnyOther) {
  Pch.Lpc().Set16(0x82, 0x0001);
  SetIoDecodeEnables(3, 0x0010, &Access);
  EXPECT_EQ(Writes(), (std::vector<sim::Access>{MemWrite(ENABLES_COPY, 4, 0x0011),
                                                MemWrite(0xC00F8082, 2, 0x0011),
                                                MemWrite(0xC00F8240, 2, 0x0010)}));
}

// Targets run from 0 to 3, and the presence check takes 1 to 3. A bad target or a null access
// object is turned away before the first hardware read, hence the empty trace.
TEST_F(IoDecodeTest, UnknownTargetOrMissingAccessChangesNothing) {
  SetIoDecodeEnables(4, 0x0400, &Access);
  SetIoDecodeEnables(0, 0x0400, nullptr);
  EXPECT_FALSE(IsDecodeTargetPresent(0, &Access));
  EXPECT_FALSE(IsDecodeTargetPresent(1, nullptr));
  EXPECT_TRUE(M.Trace().empty());
}

TEST_F(IoDecodeTest, DecodeRangesGoToHostCopyThenBus0ThenSecondController) {
  Pch.Series(3).SecondBus(0x20);
  Pch.Lpc().Set16(0x80, 0x0010);
  // The value equals what bus 0 holds, so neither the host copy nor the second controller is
  // written.
  SetIoDecodeRanges(0x0010);
  EXPECT_TRUE(Writes().empty());
  SetIoDecodeRanges(0x3710);
  EXPECT_EQ(Writes(), (std::vector<sim::Access>{MemWrite(RANGES_COPY, 4, 0x3710),
                                                MemWrite(0xC00F8080, 2, 0x3710),
                                                MemWrite(0xC20F8080, 2, 0x3710)}));
  EXPECT_EQ(Pch.SecondLpc()->IoDecodeRanges(), 0x3710);
}

// Only series 1 and 3 have the second controller.
TEST_F(IoDecodeTest, DecodeRangesWithoutASecondControllerGoToHostCopyAndBus0) {
  Pch.Series(2);
  Pch.Lpc().Set16(0x80, 0x0010);
  SetIoDecodeRanges(0x3710);
  EXPECT_EQ(Writes(), (std::vector<sim::Access>{MemWrite(RANGES_COPY, 4, 0x3710),
                                                MemWrite(0xC00F8080, 2, 0x3710)}));
}

TEST_F(IoDecodeTest, SecondCallFindsTheKeyboardDecodedAndWritesNothing) {
  Pch.Series(1).SecondBus(0x7F).DecodeTarget(1, 0x1000);
  EnableKeyboardDecode();
  EXPECT_TRUE(Pch.Lpc().IsKeyboardDecoded());
  EXPECT_TRUE(Pch.SecondLpc()->IsKeyboardDecoded());
  // Drops the first call's writes, so that what follows shows the second call alone.
  M.ClearTrace();
  EnableKeyboardDecode();
  EXPECT_TRUE(Writes().empty());
}

}  // namespace
