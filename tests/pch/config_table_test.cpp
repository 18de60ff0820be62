/*
 * Tests GetPchConfigTable, which walks the config HOBs and returns the table address of the first
 * one whose 32-bit key equals the eSPI controller's device ID. A test first places the simulated
 * controller and its location HOB, then adds config HOBs in the order the walk is to meet them.
 * The messages and the access trace show how many HOBs were visited, since each visit prints the
 * DID.
 */
#include "pch/config_table.h"

#include <string>
#include <vector>

#include "bench_fixture.h"

namespace {

struct ConfigHobData {
  UINT32 EspiDid;
  UINT32 ConfigTable;
};

class ConfigTableTest : public PchBenchTest {
 protected:
  // The PCH's eSPI controller on bus 0x80 reads Did.
  void PresentEspi(UINT16 Did) {
    Espi.Set16(0x02, Did);
    M.Pci().Attach({0, 0x80, 31, 0}, Espi);
    AddPchLocation(0, 0x80);
  }
  VOID *AddConfigHob(UINT32 Key, const void *Table) {
    // The HOB field holds 32 bits of the address, so comparing the result with a table's pointer
    // needs the fixture to lie below 4 GB.
    const ConfigHobData Data = {Key, static_cast<UINT32>(reinterpret_cast<UINTN>(Table))};
    return Bench.AddGuidHobOf(PCH_CONFIG_HOB_GUID, Data);
  }
  static std::vector<std::string> DidMessages(size_t Count, const std::string &Did) {
    return std::vector<std::string>(Count, "PCH eSPI DID " + Did + "\r\n");
  }

  sim::PciFunction Espi{0x8086, 0};
  UINT8 TableA[0x1022] = {};
  UINT8 TableB[0x1022] = {};
  UINT8 TableC[0x1022] = {};
};

TEST_F(ConfigTableTest, NoConfigHobGivesNullAndNoMessage) {
  PresentEspi(0x1234);
  EXPECT_EQ(GetPchConfigTable(), nullptr);
  EXPECT_TRUE(M.Messages().empty());
}

TEST_F(ConfigTableTest, WalkStopsAtTheFirstHobWhoseKeyIsTheDid) {
  PresentEspi(0x7A0B);
  AddConfigHob(0x1234, TableA);
  AddConfigHob(0x7A0B, TableB);
  AddConfigHob(0x7A0B, TableC);
  EXPECT_EQ(GetPchConfigTable(), TableB);
  EXPECT_EQ(M.Messages(), DidMessages(2, "7A0B"));
  // The DID is read twice per HOB visited: once for the message, once for the key.
  EXPECT_EQ(M.Trace(), std::vector<sim::Access>(4, sim::MemRead(0xC80F8002, 2, 0x7A0B)));
}

TEST_F(ConfigTableTest, KeysMatchOverAll32Bits) {
  PresentEspi(0x1234);
  // Both keys have 0x1234 in their low half, so a comparison cut to 16 bits would match here.
  AddConfigHob(0x00011234, TableA);
  AddConfigHob(0x80001234, TableB);
  EXPECT_EQ(GetPchConfigTable(), nullptr);
  EXPECT_EQ(M.Messages(), DidMessages(2, "1234"));
}

TEST_F(ConfigTableTest, WithoutAPchBusOnlyKeyFFFFMatches) {
  AddConfigHob(0x1234, TableA);
  AddConfigHob(0xFFFF, TableB);
  EXPECT_EQ(GetPchConfigTable(), TableB);
  EXPECT_EQ(M.Messages(), DidMessages(2, "FFFF"));
  EXPECT_TRUE(M.Trace().empty());
}

TEST_F(ConfigTableTest, MatchingHobHoldingZeroGivesNull) {
  PresentEspi(0x1234);
  // A match ends the walk even when its table is null, so TableA behind it is not reached.
  AddConfigHob(0x1234, nullptr);
  AddConfigHob(0x1234, TableA);
  EXPECT_EQ(GetPchConfigTable(), nullptr);
}

TEST_F(ConfigTableTest, EveryCallWalksTheListAgain) {
  PresentEspi(0x1234);
  AddConfigHob(0x1234, TableA);
  EXPECT_EQ(GetPchConfigTable(), TableA);
  // A cached DID or table would still give TableA on the next call.
  Espi.Set16(0x02, 0x4321);
  EXPECT_EQ(GetPchConfigTable(), nullptr);
  EXPECT_EQ(M.Messages(), (std::vector<std::string>{"PCH eSPI DID 1234\r\n",
                                                    "PCH eSPI DID 4321\r\n"}));
}

}  // namespace
