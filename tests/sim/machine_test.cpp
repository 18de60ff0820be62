/*
 * Checks the simulated machine through the same platform calls that firmware code uses for memory,
 * ports and debug text. These calls take no machine argument, so each test builds a Machine and
 * installs it with ScopedMachine before its first access. An access is routed to a mapped device
 * or PCI function, or answered with all ones, and is then counted and, while tracing is on,
 * logged.
 */
#include "sim/machine.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "sim/pci.h"
#include "sim/ram.h"

namespace {

using sim::Machine;

// The six trace entries are three memory reads, two port reads and the ignored write, so an access
// that nothing claims is logged like any other.
TEST(Machine, UnclaimedAddressesAndPortsReadAllOnes) {
  Machine M;
  sim::ScopedMachine Installed(M);
  EXPECT_EQ(MmioRead8(0x1000), 0xFF);
  EXPECT_EQ(MmioRead16(0x1000), 0xFFFF);
  EXPECT_EQ(MmioRead32(0x1000), 0xFFFFFFFFu);
  EXPECT_EQ(IoRead8(IO_PORT{0x80}), 0xFF);
  EXPECT_EQ(IoRead32(IO_PORT{0xCFC}), 0xFFFFFFFFu);
  IoWrite8(IO_PORT{0x80}, 0x12);  // ignored
  EXPECT_EQ(M.Trace().size(), 6u);
}

// Bytes are stored low end first: 0x11223344 lies in memory as 44 33 22 11, so offset 1 holds 0x33
// and the two bytes at offset 2 read as 0x1122.
TEST(Machine, TraceKeepsOrderWidthAndValue) {
  Machine M;
  auto &Block = M.Make<sim::Ram>(0x100);
  M.MapMemory(0xFED00000, 0x100, Block);
  sim::ScopedMachine Installed(M);
  MmioWrite32(0xFED00010, 0x11223344);
  EXPECT_EQ(MmioRead8(0xFED00011), 0x33);
  EXPECT_EQ(MmioRead16(0xFED00012), 0x1122);
  EXPECT_EQ(M.Trace(), (std::vector<sim::Access>{sim::MemWrite(0xFED00010, 4, 0x11223344),
                                                 sim::MemRead(0xFED00011, 1, 0x33),
                                                 sim::MemRead(0xFED00012, 2, 0x1122)}));
}

TEST(Machine, TracingOffStillCountsAccesses) {
  Machine M;
  sim::ScopedMachine Installed(M);
  M.SetTracing(false);
  for (int I = 0; I < 10; I++) IoRead8(IO_PORT{0x64});
  EXPECT_TRUE(M.Trace().empty());
  EXPECT_EQ(M.AccessCount(), 10u);
}

TEST(Machine, AccessPastTheLimitThrowsAndIsNotMade) {
  Machine M;
  sim::ScopedMachine Installed(M);
  IoRead8(IO_PORT{0x64});
  // One access has been made, so the limit becomes 3: the next two fit, and the fourth throws
  // before it reaches the trace.
  M.SetAccessLimit(M.AccessCount() + 2);
  IoRead8(IO_PORT{0x64});
  IoWrite8(IO_PORT{0x80}, 1);
  EXPECT_THROW(IoWrite8(IO_PORT{0x80}, 2), sim::AccessLimitReached);
  EXPECT_EQ(M.Trace().size(), 3u);
}

TEST(Machine, AbsentPciFunctionReadsAllOnesPresentOneItsIds) {
  Machine M;
  sim::PciFunction Lpc(0x8086, 0xAE1F);
  M.Pci().Attach({0, 0, 31, 0}, Lpc);
  sim::ScopedMachine Installed(M);
  // Device 31 shifted left by 15 gives 0xF8000 above the configuration base 0xC0000000, and each
  // function adds 0x1000. The device id fills the upper half of the word and the vendor id the
  // lower.
  EXPECT_EQ(MmioRead32(0xC00F8000), 0xAE1F8086u);
  EXPECT_EQ(MmioRead16(0xC00F9000), 0xFFFF);          // 00:1f.1 absent
  EXPECT_EQ(MmioRead32(0xD00F8000), 0xFFFFFFFFu);      // same function, segment 1
  MmioWrite8(0xC00F80DC, 0x10);
  EXPECT_EQ(Lpc.Get8(0xDC), 0x10);
  MmioWrite16(0xC00F8002, 0x1234);  // device id is read-only
  EXPECT_EQ(Lpc.Get16(0x02), 0xAE1F);
}

TEST(Machine, DebugTextsAreRecordedPerMessage) {
  Machine M;
  sim::ScopedMachine Installed(M);
  PlatformDebugText("one\n", 4);
  PlatformDebugText("two", 3);
  EXPECT_EQ(M.Messages(), (std::vector<std::string>{"one\n", "two"}));
}

// A poll of 268,435,455 reads must stay within seconds with the trace off.
TEST(Machine, LongPollWithTraceOffIsFast) {
  Machine M;
  sim::PciFunction P2sb(0x8086, 0x1234);
  M.Pci().Attach({0, 0, 31, 1}, P2sb);
  // Nothing clears this bit, so the loop below can end only by its count.
  P2sb.Set16(0xD8, 1);
  sim::ScopedMachine Installed(M);
  // With tracing on, every one of these reads would add an entry to the trace.
  M.SetTracing(false);
  uint32_t Reads = 0;
  while ((MmioRead16(0xC00F90D8) & 1) != 0 && Reads < 0x0FFFFFFF) Reads++;
  EXPECT_EQ(Reads, 0x0FFFFFFFu);
}

}  // namespace
