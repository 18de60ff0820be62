#include "fv_integrity/spi_flash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "sim/flash.h"
#include "sim/machine.h"
#include "sim/spi_controller.h"
#include "tests/support/case_name.h"

namespace {

using sim::Access;
using sim::AccessKind;
using sim::MemRead;
using sim::MemWrite;

constexpr uint32_t COMMAND = 0xC00FD004;  // 00:1f.5 Command, then Status
constexpr uint32_t BAR0 = 0xC00FD010;
constexpr uint32_t FIRMWARE_BAR = 0xFE020000;
constexpr uint32_t TEMPORARY_BAR = 0xFE010000;
constexpr uint32_t HSFSTS_CTL = 0x04;
constexpr uint32_t FADDR = 0x08;
constexpr uint32_t FDATA0 = 0x10;
constexpr uint32_t FREG1 = 0x58;
constexpr uint32_t SPI_PART_SIZE = 1u << 20;

// A byte pattern that differs at every offset of a 64 KB stretch.
uint8_t PatternAt(uint32_t Linear) { return static_cast<uint8_t>(Linear * 7 + (Linear >> 8)); }

std::vector<uint8_t> PatternImage() {
  std::vector<uint8_t> Image(SPI_PART_SIZE);
  for (uint32_t I = 0; I < SPI_PART_SIZE; I++) Image[I] = PatternAt(I);
  return Image;
}

class SpiFlashReadTest : public testing::Test {
 protected:
  SpiFlashReadTest() { Spi.Program(FIRMWARE_BAR, true); }

  // Accesses to the controller's register block at Bar.
  std::vector<Access> RegisterTrace(uint32_t Bar = FIRMWARE_BAR) const {
    return M.TraceOf(BusSpace::Memory, Bar, Bar + 0xFFF);
  }
  std::vector<Access> ConfigTrace() const {
    return M.TraceOf(BusSpace::Memory, 0xC00FD000, 0xC00FDFFF);
  }

  sim::Machine M;
  sim::Flash &Part = sim::InstallFlash(M, PatternImage());
  sim::SpiController &Spi = sim::InstallSpiController(M, Part);
  sim::ScopedMachine Installed{M};
};

TEST_F(SpiFlashReadTest, OneCycleRunsTheWholeHandshakeInOrder) {
  Spi.SetBiosRegion(0x10000, SPI_PART_SIZE - 1);
  UINT32 Value = 0;
  EXPECT_EQ(SpiFlashRead(0x120, &Value, 4), EFI_SUCCESS);

  const uint32_t B = FIRMWARE_BAR;
  const uint32_t Data = PatternAt(0x10120) | PatternAt(0x10121) << 8 | PatternAt(0x10122) << 16 |
                        static_cast<uint32_t>(PatternAt(0x10123)) << 24;
  EXPECT_EQ(Value, Data);
  EXPECT_EQ(M.Trace(), (std::vector<Access>{
                           MemRead(COMMAND, 2, 0x0002),
                           MemRead(BAR0, 4, FIRMWARE_BAR),
                           MemRead(B + HSFSTS_CTL, 4, 0),  // idle: the first wait ends
                           MemWrite(B + HSFSTS_CTL, 1, 0x03),
                           MemRead(B + FREG1, 4, 0x00FF0010),
                           MemWrite(B + FADDR, 4, 0x10120),
                           MemRead(B + HSFSTS_CTL, 4, 0),
                           MemWrite(B + HSFSTS_CTL, 4, 0x03010000),  // FDBC 3, read, FGO
                           MemRead(B + HSFSTS_CTL, 4, 0x03000001),   // done
                           MemWrite(B + HSFSTS_CTL, 1, 0x03),
                           MemRead(B + FDATA0, 1, PatternAt(0x10120)),
                           MemRead(B + FDATA0 + 1, 1, PatternAt(0x10121)),
                           MemRead(B + FDATA0 + 2, 1, PatternAt(0x10122)),
                           MemRead(B + FDATA0 + 3, 1, PatternAt(0x10123)),
                       }));
}

TEST_F(SpiFlashReadTest, EnabledMemorySpaceIsUsedAsFoundWithBarTypeBitsMasked) {
  Spi.Program(0xFE030008, true);  // a prefetchable BAR reads bit 3 set
  UINT8 Bytes[8] = {};
  SpiFlashRead(0x400, Bytes, 8);
  for (uint32_t I = 0; I < 8; I++) EXPECT_EQ(Bytes[I], PatternAt(0x400 + I)) << I;
  for (const Access &A : ConfigTrace()) EXPECT_EQ(A.Kind, AccessKind::Read) << A;
  EXPECT_EQ(Spi.Get32(0x10), 0xFE030008u);
  EXPECT_TRUE(Spi.IsMapped());
}

TEST_F(SpiFlashReadTest, DisabledMemorySpaceIsEnabledForTheReadAndDisabledAfter) {
  Spi.Program(0, false);
  Spi.Set16(0x06, 0x0010);  // Status: capabilities list, read back with the Command word
  UINT8 Bytes[4] = {};
  SpiFlashRead(0x80, Bytes, 4);

  for (uint32_t I = 0; I < 4; I++) EXPECT_EQ(Bytes[I], PatternAt(0x80 + I)) << I;
  EXPECT_EQ(ConfigTrace(), (std::vector<Access>{
                               MemRead(COMMAND, 2, 0x0000),
                               MemWrite(BAR0, 4, TEMPORARY_BAR),
                               MemRead(COMMAND, 4, 0x00100000),
                               MemWrite(COMMAND, 4, 0x00100002),
                               MemRead(BAR0, 4, TEMPORARY_BAR),
                               MemRead(COMMAND, 1, 0x02),
                               MemWrite(COMMAND, 1, 0x00),
                           }));
  EXPECT_FALSE(RegisterTrace(TEMPORARY_BAR).empty());
  EXPECT_FALSE(Spi.IsMapped());
  EXPECT_EQ(Spi.Get32(0x10), TEMPORARY_BAR);
}

TEST_F(SpiFlashReadTest, LengthZeroTouchesNothing) {
  EXPECT_EQ(SpiFlashRead(0x100, nullptr, 0), EFI_SUCCESS);
  EXPECT_TRUE(M.Trace().empty());
}

// One read cycle as the trace shows it: the FADDR written, the byte count field of the
// FGO write, and how the data registers were copied out.
struct Cycle {
  uint32_t Faddr;
  uint32_t Bytes;      // FDBC + 1
  unsigned Width;      // of each data register read
  unsigned Reads;
  uint32_t FirstData;  // offset of the first data register read
  bool operator==(const Cycle &) const = default;
};

std::ostream &operator<<(std::ostream &Out, const Cycle &C) {
  return Out << "{FADDR 0x" << std::hex << C.Faddr << std::dec << ", " << C.Bytes << " bytes, "
             << C.Reads << " x " << C.Width << "-byte copies from 0x" << std::hex << C.FirstData
             << std::dec << "}";
}

std::vector<Cycle> CyclesOf(const std::vector<Access> &Trace, uint32_t B) {
  std::vector<Cycle> Out;
  for (const Access &A : Trace) {
    const uint32_t Offset = A.Address - B;
    if (A.Kind == AccessKind::Write && Offset == FADDR) {
      Out.push_back({A.Value, 0, 0, 0, 0});
    } else if (A.Kind == AccessKind::Write && Offset == HSFSTS_CTL && A.Width == 4 &&
               !Out.empty() && (A.Value & 0x10000) != 0) {
      Out.back().Bytes = ((A.Value >> 24) & 0x3F) + 1;
    } else if (A.Kind == AccessKind::Read && Offset >= FDATA0 && Offset < FDATA0 + 64 &&
               !Out.empty()) {
      if (Out.back().Reads++ == 0) Out.back().FirstData = Offset;
      Out.back().Width = A.Width;
    }
  }
  return Out;
}

struct CycleCase {
  const char *Name;
  uint32_t BiosBase;
  uint32_t Offset;
  uint32_t Length;
  std::vector<uint32_t> Counts;  // bytes of each cycle, in order
  EFI_STATUS Status = EFI_SUCCESS;
};

void PrintTo(const CycleCase &C, std::ostream *Out) { *Out << C.Name; }

class SpiFlashCycles : public SpiFlashReadTest, public testing::WithParamInterface<CycleCase> {};

// Guard bytes around the destination show that no cycle writes past Length.
TEST_P(SpiFlashCycles, SplitAtBoundariesIntoSizedCycles) {
  const CycleCase &C = GetParam();
  Spi.SetBiosRegion(C.BiosBase, SPI_PART_SIZE - 1);
  std::vector<uint8_t> Buffer(C.Length + 128, 0xEE);
  uint8_t *Destination = Buffer.data() + 64;
  EXPECT_EQ(SpiFlashRead(C.Offset, Destination, C.Length), C.Status);

  std::vector<Cycle> Expected;
  uint32_t Linear = C.BiosBase + C.Offset;
  for (uint32_t Count : C.Counts) {
    const bool Dwords = Count % 8 == 0;
    Expected.push_back({Linear & 0x7FFFFFF, Count, Dwords ? 4u : 1u, Dwords ? Count / 4 : Count,
                        FDATA0});
    Linear += Count;
  }
  if (EFI_ERROR(C.Status)) Expected.back() = {Expected.back().Faddr, Expected.back().Bytes, 0, 0, 0};
  EXPECT_EQ(CyclesOf(M.Trace(), FIRMWARE_BAR), Expected);

  for (uint32_t I = 0; I < 64; I++) {
    ASSERT_EQ(Buffer[I], 0xEE) << "written below the buffer at -" << 64 - I;
    ASSERT_EQ(Buffer[64 + C.Length + I], 0xEE) << "written past the buffer at +" << I;
  }
  const uint32_t Start = (C.BiosBase + C.Offset) & 0x7FFFFFF;
  if (Start + C.Length <= SPI_PART_SIZE) {
    for (uint32_t I = 0; I < C.Length; I++) {
      ASSERT_EQ(Destination[I], PatternAt(Start + I)) << "byte " << I;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpiFlashCycles,
    testing::Values(
        CycleCase{"Four_at_0xFC", 0, 0x10FC, 4, {4}},
        CycleCase{"Four_at_0xFD", 0, 0x10FD, 4, {3, 1}},
        CycleCase{"Four_at_0xFE", 0, 0x10FE, 4, {2, 2}},
        CycleCase{"Four_at_0xFF", 0, 0x10FF, 4, {1, 3}},
        CycleCase{"Twelve_aligned", 0, 0x2000, 12, {8, 4}},
        CycleCase{"Hundred_aligned", 0, 0x2000, 100, {64, 32, 4}},
        CycleCase{"Page_from_16_below_boundary", 0, 0x20F0, 256, {16, 64, 64, 64, 48}},
        CycleCase{"Hundred_from_11_below_boundary", 0, 0x20F5, 100, {8, 3, 64, 24, 1}},
        CycleCase{"Offset_added_to_Bios_region_base", 0x80000, 0x123, 4, {4}},
        CycleCase{"Offset_wraps_below_Bios_region", 0x80000, 0xFFFFF000, 8, {8}},
        CycleCase{"Linear_above_27_bits_is_masked", 0, 0x08000040, 16, {16}},
        // Linear + 0x100 would wrap to 0 here; the cycle must still stop at Length (and
        // at the boundary). The part has no byte there: the cycle fails, the read ends.
        CycleCase{"Linear_0xFFFFFFF0_reads_only_four", 0, 0xFFFFFFF0, 4, {4}, EFI_DEVICE_ERROR},
        CycleCase{"Linear_0xFFFFFFFE_stops_at_the_top", 0, 0xFFFFFFFE, 4, {2}, EFI_DEVICE_ERROR}),
    CaseName{});

TEST_F(SpiFlashReadTest, WaitsForEachCycleAndForOneLeftRunning) {
  Spi.HoldBusy(5);        // another user's cycle, busy for 5 more status reads
  Spi.SetBusyReads(3);    // each of ours busy for 3
  UINT8 Bytes[12] = {};
  SpiFlashRead(0x3000, Bytes, 12);

  for (uint32_t I = 0; I < 12; I++) EXPECT_EQ(Bytes[I], PatternAt(0x3000 + I)) << I;
  // Status reads in each wait, up to the byte write that clears the status.
  std::vector<unsigned> Polls;
  unsigned Run = 0;
  bool Waiting = true;
  for (const Access &A : RegisterTrace()) {
    const uint32_t Offset = A.Address - FIRMWARE_BAR;
    if (Offset != HSFSTS_CTL) continue;
    if (A.Kind == AccessKind::Read && Waiting) Run++;
    if (A.Kind == AccessKind::Write && A.Width == 4) Waiting = true;
    if (A.Kind == AccessKind::Write && A.Width == 1) {
      Polls.push_back(Run);
      Run = 0;
      Waiting = false;
    }
  }
  EXPECT_EQ(Polls, (std::vector<unsigned>{6, 4, 4}));
}

// A controller whose status shows a cycle done while it still shows it in progress:
// done wins. The read makes the same register accesses, in the same order, as with a
// controller that drops SCIP when a cycle ends, and copies the same bytes.
TEST_F(SpiFlashReadTest, StatusDoneAndInProgressAtOnceCountsAsDone) {
  std::vector<std::pair<AccessKind, uint64_t>> Accesses[2];
  for (const bool Both : {false, true}) {
    Spi.SetFault(Both ? sim::SpiFault::DoneInProgress : sim::SpiFault::None);
    M.ClearTrace();
    UINT8 Bytes[12] = {};
    ASSERT_EQ(SpiFlashRead(0x3000, Bytes, 12), EFI_SUCCESS);
    for (uint32_t I = 0; I < 12; I++) EXPECT_EQ(Bytes[I], PatternAt(0x3000 + I)) << I;
    for (const Access &A : RegisterTrace()) Accesses[Both].emplace_back(A.Kind, A.Address);
  }
  EXPECT_FALSE(Accesses[0].empty());
  EXPECT_EQ(Accesses[1], Accesses[0]);
}

// After a good read the data registers still hold its bytes. A cycle that ends with
// the cycle-error bit is reported, copies nothing and ends the read; the memory space
// this call enabled is disabled again all the same.
TEST_F(SpiFlashReadTest, CycleErrorIsReportedAndCopiesNothing) {
  UINT8 Good[12] = {};
  ASSERT_EQ(SpiFlashRead(0x3000, Good, 12), EFI_SUCCESS);
  Spi.Program(FIRMWARE_BAR, false);
  Spi.SetFault(sim::SpiFault::CycleError);
  M.ClearTrace();
  UINT8 Bytes[12];
  std::fill(std::begin(Bytes), std::end(Bytes), 0xAA);

  EXPECT_EQ(SpiFlashRead(0x5000, Bytes, 12), EFI_DEVICE_ERROR);

  for (UINT8 B : Bytes) EXPECT_EQ(B, 0xAA);
  EXPECT_EQ(Spi.CyclesStarted(), 3u);  // the good read's two, then only the failed one
  const std::vector<Access> Registers = RegisterTrace(TEMPORARY_BAR);
  ASSERT_FALSE(Registers.empty());
  EXPECT_EQ(Registers.back(), MemWrite(TEMPORARY_BAR + HSFSTS_CTL, 1, 0x03));
  EXPECT_FALSE(Spi.IsMapped());
}

// A controller stuck in progress: the first wait and the cycle's wait each give up
// after exactly 0x4000000 status reads; the read returns EFI_TIMEOUT, copying nothing.
TEST_F(SpiFlashReadTest, LongStuckControllerCostsTwoBoundedWaits) {
  Spi.HoldBusy(0xFFFFFFFF);
  M.SetTracing(false);
  const uint64_t Before = M.AccessCount();
  UINT32 Value = 0x12345678;
  EXPECT_EQ(SpiFlashRead(0x100, &Value, 4), EFI_TIMEOUT);
  // 2 config reads, 2 waits, 2 clears, FREG1, FADDR, control read and write.
  EXPECT_EQ(M.AccessCount() - Before, 2 * 0x4000000ull + 8);
  EXPECT_EQ(Value, 0x12345678u);
  EXPECT_EQ(Spi.CyclesStarted(), 0u);  // FGO is ignored while the other cycle runs
}

}  // namespace
