#include "sim/flash.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "sim/machine.h"
#include "sim/spi_controller.h"

namespace {

TEST(Flash, LastByteAtTopOfMemoryAndWritesIgnored) {
  sim::Machine M;
  std::vector<uint8_t> Image(0x10000, 0xFF);
  Image[0] = 0x11;
  Image[0xFFFF] = 0x99;
  sim::Flash &Part = sim::InstallFlash(M, Image);
  sim::ScopedMachine Installed(M);
  EXPECT_EQ(Part.Base(), 0xFFFF0000u);
  EXPECT_EQ(MmioRead8(0xFFFF0000), 0x11);
  EXPECT_EQ(MmioRead8(0xFFFFFFFF), 0x99);
  EXPECT_EQ(MmioRead8(0xFFFEFFFF), 0xFF);  // below the part: nothing there
  MmioWrite32(0xFFFF0000, 0);
  EXPECT_EQ(Part.Data()[0], 0x11);
  EXPECT_THROW(sim::Flash(std::vector<uint8_t>((128u << 20) + 1)), std::invalid_argument);
}

TEST(Flash, PartAbove16MbMapsItsTop16MbAndTheControllerReadsAll) {
  sim::Machine M;
  std::vector<uint8_t> Image((16u << 20) + 0x1000, 0xFF);
  Image[0] = 0x11;
  Image[0x1000] = 0x22;
  sim::Flash &Part = sim::InstallFlash(M, Image);
  sim::SpiController &Spi = sim::InstallSpiController(M, Part);
  Spi.Program(0xFE010000, true);
  sim::ScopedMachine Installed(M);
  EXPECT_EQ(Part.MappedBase(), 0xFF000000u);
  EXPECT_EQ(MmioRead8(0xFF000000), 0x22);
  EXPECT_EQ(MmioRead8(0xFEFFFFFF), 0xFF);  // linear 0xFFF is not mapped
  MmioWrite32(0xFE010008, 0);
  MmioWrite32(0xFE010004, 0x10000);  // one byte at linear address 0
  EXPECT_EQ(MmioRead8(0xFE010010), 0x11);
}

TEST(SpiController, RegisterBlockFollowsMemorySpaceEnableAndBar) {
  sim::Machine M;
  sim::Flash &Part = sim::InstallFlash(M, std::vector<uint8_t>(0x1000));
  sim::SpiController &Spi = sim::InstallSpiController(M, Part);
  sim::ScopedMachine Installed(M);
  Spi.SetBiosRegion(0x3000, 0x7FFF);
  MmioWrite32(0xC00FD010, 0xFE010000);
  EXPECT_EQ(MmioRead32(0xFE010058), 0xFFFFFFFFu);  // memory space still off
  MmioWrite16(0xC00FD004, 0x0002);
  EXPECT_EQ(MmioRead32(0xFE010058), 0x00070003u);
  MmioWrite32(0xC00FD010, 0xFE020000);  // moved while enabled
  EXPECT_EQ(MmioRead32(0xFE010058), 0xFFFFFFFFu);
  EXPECT_EQ(MmioRead32(0xFE020058), 0x00070003u);
  MmioWrite8(0xC00FD004, 0x00);
  EXPECT_FALSE(Spi.IsMapped());
  EXPECT_EQ(MmioRead32(0xFE020058), 0xFFFFFFFFu);
}

TEST(SpiController, ReadCycleFillsDataAndStatusBitsClearOnWriteOne) {
  sim::Machine M;
  std::vector<uint8_t> Image(0x1000);
  for (size_t I = 0; I < Image.size(); I++) Image[I] = static_cast<uint8_t>(I);
  sim::Flash &Part = sim::InstallFlash(M, Image);
  sim::SpiController &Spi = sim::InstallSpiController(M, Part);
  Spi.Program(0xFE010000, true);
  sim::ScopedMachine Installed(M);
  Spi.SetBusyReads(1);
  EXPECT_EQ(MmioRead8(0xFFFFF000), 0x00);  // an in-place read, logged by the part
  MmioWrite32(0xFE010008, 0xF8000040);  // only 27 address bits reach the flash
  MmioWrite32(0xFE010004, (7u << 24) | 0x10000);
  EXPECT_EQ(MmioRead32(0xFE010004) & 0x23, 0x20u);  // in progress
  EXPECT_EQ(MmioRead32(0xFE010004) & 0x23, 0x01u);  // done, no error
  EXPECT_EQ(MmioRead32(0xFE010010), 0x43424140u);
  EXPECT_EQ(MmioRead32(0xFE010014), 0x47464544u);

  MmioWrite32(0xFE010008, 0xFFC);  // runs past the end of the part
  MmioWrite32(0xFE010004, (7u << 24) | 0x10000);
  EXPECT_EQ(MmioRead32(0xFE010004) & 0x23, 0x03u);  // done with error
  MmioWrite8(0xFE010004, 0x02);
  EXPECT_EQ(MmioRead32(0xFE010004) & 0x23, 0x01u);
  EXPECT_EQ(Spi.CyclesStarted(), 2u);
  // The controller's log: what each cycle read, where it falls among the part's reads.
  const std::vector<sim::SpiController::Cycle> Cycles = {
      {0x40, 0, 8, false, true, {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}, 1},
      {0xFFC, 0, 8, true, true, {}, 1}};
  EXPECT_EQ(Spi.CycleLog(), Cycles);
}

}  // namespace
