#include "fv_integrity/fv_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "fv_integrity/rom_area_list.h"
#include "sim/flash.h"
#include "sim/machine.h"
#include "sim/ram.h"
#include "sim/spi_controller.h"
#include "tools/workbench/workbench.h"
#include "tools/flash_image/rom_layout.h"

namespace {

using flash_image::MakeRomArea;
using sim::Access;

// A 16 MB part mapped at 0xFF000000. The SPI controller's BIOS region starts at
// linear 0x1000000, so a volume the module addresses at 0xFE800000 is read from
// linear 0x800000.
constexpr uint32_t PART_SIZE = 16u << 20;
constexpr uint32_t BIOS_REGION_BASE = 0x1000000;
constexpr uint32_t BFV_OFFSET = 0xFF0000;
constexpr uint32_t FV_NETWORK = 0xFFE00000;
constexpr uint32_t AREA_A = 0xFFC00000;
constexpr uint32_t AREA_B = 0xFFA00000;
constexpr uint32_t AREA_C = 0xFF900000;
constexpr uint32_t NO_VOLUME = 0xFFB00000;
constexpr uint32_t BELOW_WINDOW = 0xFE800000;  // linear 0x800000
constexpr uint32_t BELOW_WINDOW_LINEAR = 0x800000;
constexpr uint32_t SPI_BAR = 0xFE010000;
// Messages end in CR LF: the format engine turns each "\n" into a line end.

class FvCheckTest : public testing::Test {
 protected:
  FvCheckTest() {
    Bench.SetPcd32(FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN, FV_NETWORK);
  }

  // Volumes at every address above, their signature damaged where asked, and the boot
  // firmware volume with the ROM layout file, if any. The image goes to the Foundation
  // (file lookup) and into the machine (memory-mapped flash, the SPI controller's reads).
  void Boot(std::optional<flash_image::RomLayout> Layout) {
    flash_image::Image Image(PART_SIZE);
    flash_image::Volume Bfv{.Length = 0x10000};
    if (Layout) Bfv.Files.push_back(flash_image::RomLayoutFile(*Layout));
    Image.AddVolume(BFV_OFFSET, Bfv);
    for (uint32_t Address : {FV_NETWORK, AREA_A, AREA_B, AREA_C, BELOW_WINDOW}) {
      const uint32_t Offset = Address == BELOW_WINDOW ? BELOW_WINDOW_LINEAR : Address - 0xFF000000;
      const size_t Index = Image.AddVolume(Offset, flash_image::Volume{.Length = 0x1000});
      if (Corrupted.count(Address) != 0) Image.CorruptSignature(Index);
    }
    Bench.GiveFlashImage(Image);
    sim::Flash &Part = sim::InstallFlash(Bench.Machine(), Image.Data());
    Spi = &sim::InstallSpiController(Bench.Machine(), Part);
    Spi->SetBiosRegion(BIOS_REGION_BASE, 2 * BIOS_REGION_BASE - 1);
  }

  // Reads of the memory-mapped flash, and FADDR values of the SPI cycles.
  std::vector<Access> FlashReads() {
    return Bench.Machine().TraceOf(BusSpace::Memory, 0xFF000000, 0xFFFFFFFF);
  }
  std::vector<uint32_t> SpiAddresses() {
    std::vector<uint32_t> Out;
    for (const Access &A : Bench.Machine().TraceOf(BusSpace::Memory, SPI_BAR + 8, SPI_BAR + 8)) {
      if (A.Kind == sim::AccessKind::Write) Out.push_back(A.Value);
    }
    return Out;
  }

  static flash_image::RomLayout Layout(std::vector<RomArea> Areas) {
    flash_image::RomLayout L;
    L.Areas = std::move(Areas);
    return L;
  }

  bench::Workbench Bench;
  std::set<uint32_t> Corrupted;  // volume addresses whose signature is damaged
  sim::SpiController *Spi = nullptr;
};

TEST_F(FvCheckTest, IntactFvNetworkInTheWindowAndNoListIsFalse) {
  Boot(std::nullopt);
  EXPECT_FALSE(IsFvCorrupted(Bench.PeiServices()));
  EXPECT_TRUE(Bench.Machine().Messages().empty());
  EXPECT_EQ(FlashReads(), (std::vector<Access>{sim::MemRead(FV_NETWORK + 40, 4, 0x4856465F)}));
  EXPECT_TRUE(SpiAddresses().empty());
}

TEST_F(FvCheckTest, CorruptFvNetworkEndsTheCheckBeforeTheList) {
  Corrupted.insert(FV_NETWORK);
  Boot(Layout({MakeRomArea(AREA_A, ROM_AREA_VALIDATE_FV)}));
  EXPECT_TRUE(IsFvCorrupted(Bench.PeiServices()));
  EXPECT_EQ(Bench.Machine().Messages(),
            (std::vector<std::string>{"[IsFvCorrupted] FV_NETWORK corrupt detected!!\r\n"}));
  EXPECT_EQ(Bench.CallCount(FoundationFfsFindNextVolume), 0u);
  EXPECT_EQ(Bench.CallCount(FoundationCreateHob), 0u);
  EXPECT_EQ(FlashReads().size(), 1u);
}

// The volume below the window is read through the controller at Offset 0xFF800028 from
// the BIOS region, linear 0x800028, with one 4-byte cycle.
TEST_F(FvCheckTest, FvNetworkBelowTheWindowIsReadThroughTheSpiController) {
  Bench.SetPcd32(FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN, BELOW_WINDOW);
  Boot(std::nullopt);
  EXPECT_FALSE(IsFvCorrupted(Bench.PeiServices()));
  EXPECT_EQ(SpiAddresses(), (std::vector<uint32_t>{0x800028}));
  EXPECT_TRUE(FlashReads().empty());
  EXPECT_FALSE(Spi->IsMapped());  // memory space left disabled, as it was found
}

// The controller's data registers hold "_FVH" from the first call's read; in the second
// the cycle fails, and the unread volume counts as corrupt.
TEST_F(FvCheckTest, FailedSpiReadBelowTheWindowIsCorrupt) {
  Bench.SetPcd32(FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN, BELOW_WINDOW);
  Boot(std::nullopt);
  ASSERT_FALSE(IsFvCorrupted(Bench.PeiServices()));
  Spi->SetFault(sim::SpiFault::CycleError);
  EXPECT_TRUE(IsFvCorrupted(Bench.PeiServices()));
  EXPECT_EQ(Bench.Machine().Messages(),
            (std::vector<std::string>{"[IsFvCorrupted] FV_NETWORK corrupt detected!!\r\n"}));
}

TEST_F(FvCheckTest, CorruptFvNetworkBelowTheWindowIsFound) {
  Bench.SetPcd32(FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN, BELOW_WINDOW);
  Corrupted.insert(BELOW_WINDOW);
  Boot(std::nullopt);
  EXPECT_TRUE(IsFvCorrupted(Bench.PeiServices()));
  EXPECT_EQ(Bench.Machine().Messages(),
            (std::vector<std::string>{"[IsFvCorrupted] FV_NETWORK corrupt detected!!\r\n"}));
}

// Marked areas in list order; an unmarked one is never read, and the check ends at the
// first invalid volume.
TEST_F(FvCheckTest, FirstCorruptMarkedAreaIsReportedAndLaterOnesAreNotRead) {
  Corrupted.insert(AREA_B);
  Boot(Layout({MakeRomArea(NO_VOLUME, 0xF7), MakeRomArea(AREA_A, ROM_AREA_VALIDATE_FV),
               MakeRomArea(AREA_B, ROM_AREA_VALIDATE_FV | 0x01),
               MakeRomArea(AREA_C, ROM_AREA_VALIDATE_FV)}));
  EXPECT_TRUE(IsFvCorrupted(Bench.PeiServices()));
  EXPECT_EQ(Bench.Machine().Messages(),
            (std::vector<std::string>{"[IsFvCorrupted] FV-0xFFA00000 corrupt detected!!\r\n"}));
  std::vector<uint32_t> Read;
  for (const Access &A : FlashReads()) Read.push_back(A.Address);
  EXPECT_EQ(Read, (std::vector<uint32_t>{FV_NETWORK + 40, AREA_A + 40, AREA_B + 40}));
}

TEST_F(FvCheckTest, IntactMarkedAreasAreFalseAndTheListIsBuiltOnce) {
  Boot(Layout({MakeRomArea(AREA_A, ROM_AREA_VALIDATE_FV), MakeRomArea(NO_VOLUME, 0),
               MakeRomArea(BELOW_WINDOW, ROM_AREA_VALIDATE_FV),
               MakeRomArea(AREA_C, ROM_AREA_VALIDATE_FV)}));
  EXPECT_FALSE(IsFvCorrupted(Bench.PeiServices()));
  EXPECT_FALSE(IsFvCorrupted(Bench.PeiServices()));
  EXPECT_TRUE(Bench.Machine().Messages().empty());
  EXPECT_EQ(Bench.CallCount(FoundationCreateHob), 1u);
  EXPECT_EQ(Bench.PcdCalls().size(), 2u);  // the base is read afresh at every call
  EXPECT_EQ(SpiAddresses(), (std::vector<uint32_t>{0x800028, 0x800028}));
}

TEST_F(FvCheckTest, CorruptMarkedAreaBelowTheWindowIsFoundThroughTheController) {
  Corrupted.insert(BELOW_WINDOW);
  Boot(Layout({MakeRomArea(BELOW_WINDOW, ROM_AREA_VALIDATE_FV)}));
  EXPECT_TRUE(IsFvCorrupted(Bench.PeiServices()));
  EXPECT_EQ(Bench.Machine().Messages(),
            (std::vector<std::string>{"[IsFvCorrupted] FV-0xFE800000 corrupt detected!!\r\n"}));
  EXPECT_EQ(SpiAddresses(), (std::vector<uint32_t>{0x800028}));
}

// Without the PCD PPI there is no FV_NETWORK base: that check is skipped, nothing is
// called through a NULL interface, and the marked areas are still validated.
TEST_F(FvCheckTest, WithoutThePcdPpiOnlyTheListIsChecked) {
  Bench.OmitPcdPpi();
  Corrupted.insert(FV_NETWORK);  // would be reported if its base could be had
  Corrupted.insert(AREA_C);
  Boot(Layout({MakeRomArea(AREA_A, ROM_AREA_VALIDATE_FV),
               MakeRomArea(AREA_C, ROM_AREA_VALIDATE_FV)}));
  EXPECT_TRUE(IsFvCorrupted(Bench.PeiServices()));
  EXPECT_EQ(Bench.Machine().Messages(),
            (std::vector<std::string>{"[IsFvCorrupted] FV-0xFF900000 corrupt detected!!\r\n"}));
  EXPECT_TRUE(Bench.PcdCalls().empty());
  EXPECT_EQ(FlashReads().front().Address, AREA_A + 40);
}

TEST_F(FvCheckTest, WithoutThePcdPpiAnIntactListIsFalse) {
  Bench.OmitPcdPpi();
  Boot(Layout({MakeRomArea(AREA_A, ROM_AREA_VALIDATE_FV)}));
  EXPECT_FALSE(IsFvCorrupted(Bench.PeiServices()));
  EXPECT_TRUE(Bench.Machine().Messages().empty());
}

// No volume starts so close to 4 GB that its Signature field would not lie below it:
// from 0xFFFFFFD5 the read would straddle 4 GB, from 0xFFFFFFD8 wrap to low memory
// (which holds "_FVH" here). Such a base is invalid without a read.
struct TopBaseCase {
  uint32_t Base;
  bool Reads;
};

TEST(FvHeaderValid, BasesNearTheTopOf4GbAreInvalidWithoutARead) {
  sim::Machine M;
  sim::Ram &Low = M.Make<sim::Ram>(0x1000);
  sim::Ram &Top = M.Make<sim::Ram>(0x1000);
  for (size_t At = 0; At + 4 <= 0x1000; At += 4) {
    for (sim::Ram *R : {&Low, &Top}) {
      R->Data()[At] = '_', R->Data()[At + 1] = 'F', R->Data()[At + 2] = 'V', R->Data()[At + 3] = 'H';
    }
  }
  M.MapMemory(0, 0x1000, Low);
  M.MapMemory(0xFFFFF000, 0x1000, Top);
  sim::ScopedMachine Installed(M);
  for (const TopBaseCase Case : {TopBaseCase{0xFFFFFFD4, true}, TopBaseCase{0xFFFFFFD5, false},
                                 TopBaseCase{0xFFFFFFD8, false}, TopBaseCase{0xFFFFFFE0, false},
                                 TopBaseCase{0xFFFFFFFF, false}}) {
    SCOPED_TRACE(Case.Base);
    M.ClearTrace();
    EXPECT_EQ(IsFvHeaderValid(Case.Base) != FALSE, Case.Reads);
    const std::vector<Access> Expected =
        Case.Reads ? std::vector<Access>{sim::MemRead(0xFFFFFFFC, 4, 0x4856465F)}
                   : std::vector<Access>{};
    EXPECT_EQ(M.Trace(), Expected);
  }
}

}  // namespace
