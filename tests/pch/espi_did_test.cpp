/*
 * Tests ReadPchEspiDid, which takes segment and bus from the first PCH location HOB and reads the
 * 16-bit device ID of device 31, function 0 there. Without a known bus it returns 0xFFFF and makes
 * no access.
 */
#include "pch/pch_info.h"

#include "bench_fixture.h"

namespace {

using sim::MemRead;

TEST_F(PchBenchTest, EspiDidIsReadOnTheBusThePchLocationHobNames) {
  sim::PciFunction Seg0Espi(0x8086, 0x1234);
  sim::PciFunction Seg1Espi(0x8086, 0x5678);
  M.Pci().Attach({0, 0x80, 31, 0}, Seg0Espi);
  M.Pci().Attach({1, 0x80, 31, 0}, Seg1Espi);
  AddPchLocation(1, 0x80);
  AddPchLocation(0, 0x80);  // a later HOB of the same name is never looked at
  EXPECT_EQ(ReadPchEspiDid(), 0x5678);
  EXPECT_EQ(M.Trace(), std::vector<sim::Access>{MemRead(0xD80F8002, 2, 0x5678)});
}

TEST_F(PchBenchTest, EspiDidOnSegment0AndWithOnlyTheSegmentBitCounting) {
  sim::PciFunction Espi(0x8086, 0x1234);
  for (const UINT8 Segment : {0, 2}) {
    // Each segment needs its own HOB list, because a second location HOB in the same list would be
    // ignored. Segment 2 has bit 0 clear and so reads segment 0's window.
    bench::Workbench Fresh;
    sim::PchPlatform Platform(Fresh.Machine());
    Fresh.Machine().Pci().Attach({0, 0x80, 31, 0}, Espi);
    Fresh.AddGuidHob(PCH_LOCATION_HOB_GUID, {Segment, 0x80});
    EXPECT_EQ(ReadPchEspiDid(), 0x1234) << int(Segment);
    EXPECT_EQ(Fresh.Machine().Trace(), std::vector<sim::Access>{MemRead(0xC80F8002, 2, 0x1234)});
  }
}

TEST_F(PchBenchTest, NoKnownPchBusGivesAllOnesWithoutConfigurationAccess) {
  EXPECT_EQ(ReadPchEspiDid(), 0xFFFF);  // no PCH location HOB
  // Bus 0 counts as no bus at all, even on segment 1.
  AddPchLocation(1, 0);
  EXPECT_EQ(ReadPchEspiDid(), 0xFFFF);
  EXPECT_TRUE(M.Trace().empty());
}

}  // namespace
