/*
 * Tests the PCIe configuration accessors, which turn a 64-bit address with the segment from bit 32
 * up into a memory-mapped access. Bit 0 of the segment picks the window at 0xC0000000 or
 * 0xD0000000. The traces pin the address, width and number of accesses.
 */
#include "pch/pcie_cfg.h"

#include "pch_fixture.h"

namespace {

using sim::MemRead;
using sim::MemWrite;

TEST_F(PchTest, ConfigAddressMapsSegmentBitToWindow) {
  struct Case {
    UINT64 Address;
    UINT32 Window;
  };
  // Bus 0x80, device 31, function 5 and offset 0xDC give 0x08000000 + 0xF8000 + 0x5000 + 0xDC =
  // 0x80FD0DC, to which the window base is added.
  const UINT64 Spi80 = PcieCfgAddress(0, 0x80, 31, 5, 0xDC);
  const Case Cases[] = {
      {Spi80, 0xC80FD0DC},
      {Spi80 | (1ull << 32), 0xD80FD0DC},
      {Spi80 | (2ull << 32), 0xC80FD0DC},   // only bit 0 of the segment counts
      {Spi80 | (3ull << 32), 0xD80FD0DC},
      {PcieCfgAddress(0, 0, 31, 1, 0), 0xC00F9000},
      {PcieCfgAddress(1, 0xFF, 31, 7, 0xFFF), 0xDFFFFFFF},
  };
  for (const Case &C : Cases) {
    M.ClearTrace();
    // The value read goes into the expected trace, so the check rests on address and width alone.
    const UINT8 Value = PcieCfgRead8(C.Address);
    EXPECT_EQ(M.Trace(), std::vector<sim::Access>{MemRead(C.Window, 1, Value)})
        << std::hex << C.Address;
  }
}

TEST_F(PchTest, AccessorsMakeOneAccessOfTheirWidth) {
  auto &Fn = Pch.Function({0, 0x80, 31, 5});
  Fn.Set32(0xDC, 0x11223344);
  const UINT64 Reg = PcieCfgAddress(0, 0x80, 31, 5, 0xDC);
  EXPECT_EQ(PcieCfgRead8(Reg), 0x44);
  EXPECT_EQ(PcieCfgRead16(Reg), 0x3344);
  EXPECT_EQ(PcieCfgRead32(Reg), 0x11223344u);
  // The writes return the value passed in; the trace shows no read back.
  EXPECT_EQ(PcieCfgWrite8(Reg, 0xA5), 0xA5);
  EXPECT_EQ(PcieCfgWrite16(Reg, 0xBEEF), 0xBEEF);
  EXPECT_EQ(PcieCfgWrite32(Reg, 0xCAFEF00D), 0xCAFEF00Du);
  EXPECT_EQ(M.Trace(), (std::vector<sim::Access>{
                           MemRead(0xC80FD0DC, 1, 0x44), MemRead(0xC80FD0DC, 2, 0x3344),
                           MemRead(0xC80FD0DC, 4, 0x11223344), MemWrite(0xC80FD0DC, 1, 0xA5),
                           MemWrite(0xC80FD0DC, 2, 0xBEEF), MemWrite(0xC80FD0DC, 4, 0xCAFEF00D)}));
}

TEST_F(PchTest, ReadModifyWriteFormsReadOnceThenWriteOnce) {
  auto &Fn = Pch.Function({0, 0x80, 31, 5});
  const UINT64 Reg = PcieCfgAddress(0, 0x80, 31, 5, 0xD8);
  Fn.Set16(0xD8, 0x0183);
  // 0x0183 & 0x7F leaves 0x03, and | 0x0600 makes 0x0603, which is both written and returned.
  EXPECT_EQ(PcieCfgAndThenOr16(Reg, 0x7F, 0x0600), 0x0603);
  EXPECT_EQ(PcieCfgOr16(Reg, 0x8001), 0x8603);
  EXPECT_EQ(M.Trace(), (std::vector<sim::Access>{
                           MemRead(0xC80FD0D8, 2, 0x0183), MemWrite(0xC80FD0D8, 2, 0x0603),
                           MemRead(0xC80FD0D8, 2, 0x0603), MemWrite(0xC80FD0D8, 2, 0x8603)}));
}

}  // namespace
