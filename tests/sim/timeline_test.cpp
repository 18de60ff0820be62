// The machine's timeline: accesses and marks in one stream, polls folded as they come,
// times from the clock; and the names the trace gives addresses.
#include "sim/timeline.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "sim/machine.h"
#include "sim/pm_timer.h"
#include "sim/trace_names.h"

namespace {

// Drives a simulated machine through port reads, writes and a mark, then checks the events its
// history kept. Consecutive reads of one port become one event with a count, first and last value
// and first and last time, while a mark or a write stands alone. A second test checks how an
// address, its bus space and its direction turn into a readable name.
TEST(Timeline, FoldsRepeatedReadsAndKeepsMarksInPlace) {
  sim::Machine M;
  sim::VirtualClock Clock;
  sim::AddPmTimer(M, Clock);
  M.SetClock(&Clock);
  sim::ScopedMachine Installed(M);
  IoRead8(IO_PORT{0x80});  // not kept: the history is off
  M.KeepHistory(true);
  for (int I = 0; I < 5; I++) IoRead32(IO_PORT{0x1808});
  PlatformObserve(OBSERVED::ConditionCalled, 0x1234, 0);
  IoRead32(IO_PORT{0x1808});
  IoWrite8(IO_PORT{0x80}, 1);
  IoWrite8(IO_PORT{0x80}, 1);  // writes never fold
  IoRead8(IO_PORT{0x80});
  IoRead8(IO_PORT{0x80});  // the same value twice: not varied

  const std::vector<sim::Event> &E = M.History().Events();
  // Five timer reads fold into one event, then come the mark, one timer read, two writes and one
  // folded pair: six. The assertion stops the test before a shorter list is indexed.
  ASSERT_EQ(E.size(), 6u);
  EXPECT_EQ(E[0].Kind, sim::EventKind::Read);
  EXPECT_EQ(E[0].Count, 5u);
  EXPECT_TRUE(E[0].Varied);
  EXPECT_EQ(E[0].LastValue - E[0].Value, 4u);  // the timer counts one tick per read
  EXPECT_EQ(E[0].LastTime - E[0].Time, 4u);
  EXPECT_EQ(E[1].Kind, sim::EventKind::ConditionCalled);
  EXPECT_EQ(E[1].Subject, 0x1234u);
  // The five timer reads have moved the clock to 5, and the mark takes that time.
  EXPECT_EQ(E[1].Time, 5u);
  EXPECT_EQ(E[2].Count, 1u);  // the mark ended the run
  EXPECT_EQ(E[3].Kind, sim::EventKind::Write);
  EXPECT_EQ(E[4].Kind, sim::EventKind::Write);
  EXPECT_EQ(E[5].Count, 2u);
  EXPECT_FALSE(E[5].Varied);
}

TEST(AccessNames, DecodeConfigurationPortsAndBlocks) {
  sim::AccessNames Names;
  Names.AddBlock(sim::AccessNames::Block::MchBar, 0xFED10000, 0x8000);
  Names.AddBlock(sim::AccessNames::Block::Spi, 0xFE010000, 0x1000);
  // This range ends exactly at 4 GB, so base plus size does not fit in 32 bits.
  Names.AddBlock(sim::AccessNames::Block::Flash, 0xFF000000, 0x1000000);
  const struct {
    BusSpace Space;
    // Direction can decide the name: port 0x64 is status when read and command when written.
    bool IsRead;
    // For 0xC80FD0DC, the offset from 0xC0000000 gives bus 0x80 from bits 20-27, device 0x1f from
    // bits 15-19, function 5 from bits 12-14 and register 0xDC from the low 12 bits.
    uint32_t Address;
    const char *Name;
  } CASES[] = {
      {BusSpace::Memory, true, 0xC00F80DC, "00:1f.0 +0xDC BIOS control"},
      {BusSpace::Memory, true, 0xC80FD0DC, "80:1f.5 +0xDC BIOS control"},
      {BusSpace::Memory, true, 0xD00F8002, "1:00:1f.0 +0x02 device id"},
      {BusSpace::Memory, true, 0xC00F90D8, "00:1f.1 +0xD8 SBI status"},
      {BusSpace::Memory, true, 0xC0001234, "00:00.1 +0x234"},
      {BusSpace::Memory, false, 0xE06DC210, "sideband port 0x6D +0xC210"},
      {BusSpace::Memory, false, 0xFED17A74, "MCHBAR +0x7A74"},
      {BusSpace::Memory, false, 0xFE010008, "SPI +0x8 FADDR"},
      {BusSpace::Memory, true, 0xFE010014, "SPI +0x14 FDATA1"},
      {BusSpace::Memory, true, 0xFFF00028, "flash linear 0xF00028"},
      {BusSpace::Memory, true, 0x00001000, ""},
      {BusSpace::Port, true, 0x64, "8042 status"},
      {BusSpace::Port, false, 0x64, "8042 command"},
      {BusSpace::Port, true, 0x1808, "ACPI PM timer"},
      {BusSpace::Port, true, 0x61, ""},
  };
  for (const auto &C : CASES) EXPECT_EQ(Names.Name(C.Space, C.IsRead, C.Address), C.Name) << std::hex << C.Address;
}

}  // namespace
