/*
 * Checks the simulated PCH platform both through its own accessors and through the PCI lookups and
 * MMIO accesses that reach its devices by address. The tests that use MMIO put a ScopedMachine in
 * scope first; the bus-number test only queries the PCI bus and needs none.
 */
#include "sim/pch_platform.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(PchPlatform, SecondControllerSitsOnTheBusTheHostWouldName) {
  sim::Machine M;
  sim::PchPlatform Pch(M);
  EXPECT_EQ(Pch.SecondLpc(), nullptr);
  Pch.Series(1).SecondBus(0x7F);
  EXPECT_EQ(M.Pci().Find({0, 0x7F, 31, 0}), Pch.SecondLpc());
  Pch.HostVariant(4);  // the same byte now names bus 0x80
  EXPECT_EQ(M.Pci().Find({0, 0x7F, 31, 0}), nullptr);
  EXPECT_EQ(M.Pci().Find({0, 0x80, 31, 0}), Pch.SecondLpc());
  Pch.SecondBus(0xFF);  // wraps to bus 0: the bus-0 controller stays
  EXPECT_EQ(Pch.SecondLpc(), nullptr);
  EXPECT_EQ(M.Pci().Find({0, 0, 31, 0}), &Pch.Lpc());
}

TEST(PchPlatform, SidebandWindowDecodesPortAndOffsetAndAbsentPortsReadAllOnes) {
  sim::Machine M;
  sim::PchPlatform Pch(M);
  sim::ScopedMachine Installed(M);
  Pch.Sideband().SetPcr32(0x6D, 0x3C210, 0x12345678);
  // The port sits in bits 16 to 23 and the offset is split around it: 0x3C210 gives 0xC210 in the
  // low half and 3 in bits 24 and up, hence 0xE36DC210.
  EXPECT_EQ(MmioRead32(0xE36DC210), 0x12345678u);
  EXPECT_EQ(MmioRead16(0xE36DC212), 0x1234);
  EXPECT_EQ(MmioRead32(0xE06DC210), 0u);  // another register of the same port
  EXPECT_EQ(MmioRead32(0xE36EC210), 0xFFFFFFFFu);
  // A write to an absent port leaves nothing behind, so the next read still gives all ones.
  MmioWrite32(0xE36EC210, 0);
  EXPECT_EQ(MmioRead8(0xE36EC210), 0xFF);
  EXPECT_EQ(sim::SidebandWindow::AddressOf(0x6D, 0x3C210), 0xE36DC210u);
}

TEST(PchPlatform, HostCopiesAreWriteOnlyAndRecorded) {
  sim::Machine M;
  sim::PchPlatform Pch(M);
  Pch.MchBarBase(0xFE000000);
  sim::ScopedMachine Installed(M);
  MmioWrite32(0xFE007A74, 0x403);
  MmioWrite32(0xFE007A70, 0x10);
  EXPECT_EQ(MmioRead32(0xFE007A74), 0u);
  // Writes are kept in the order made, as offset from the base, width and value.
  EXPECT_EQ(Pch.MchBar().CopyWrites(),
            (std::vector<sim::MchBarBlock::CopyWrite>{{0x7A74, 4, 0x403}, {0x7A70, 4, 0x10}}));
  EXPECT_EQ(MmioRead32(0xC0000048), 0xFE000001u);
}

}  // namespace
