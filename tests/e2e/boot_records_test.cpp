// Boot records on the emulated board: entry trace lines handed to DebugLog land in the
// upper CMOS bank (0x72/0x73) exactly as the machine model's CMOS holds them after the
// same lines, every byte of the bank; and the bank keeps whatever is written to any of
// its 128 indexes.
#include <gtest/gtest.h>

#include "tests/e2e/scenario.h"

namespace e2e {
namespace {

// Core entries archive the record before them; the history fills, then shifts.
const std::vector<std::string> ENTRY_LINES = {
    "PEICORE.ENTRY([00112233-4455-6677-8899-AABBCCDDEEFF])",
    "PlatformPei.Entry([8BBBD1B6-E3D0-4D7F-BEC5-6E7DF66FF946])",
    "PeiCore.Entry([43f5a093-a7dc-4574-a166-741d23cf9c35])",
    "No entry in this line",
    "Memory.ENTRY([973D3823-86E5-4CE1-B721-C01FFF7D01F6])",
    "PEICORE.ENTRY([42E3A8B9-4157-45F3-A916-2E6FD6A0F579])",
    "PEICORE.ENTRY([BE16B71C-A5CA-4B00-A559-BBD6DA2E2B80])",
    "PEICORE.ENTRY([F13DA2ED-6AFB-45CC-BF72-55435904C568])",
};
constexpr int UPPER_FIRST = 0x80;

TEST(BootRecords, EntryLinesLandInTheUpperBankAsInTheMachineModel) {
  const QemuOptions Options = EntryLineOptions(ENTRY_LINES);
  ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
  const Boot B = RunBoot(Options);
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;

  const std::array<uint8_t, 256> Expected = ModelCmosAfter(ENTRY_LINES);
  EXPECT_EQ(Expected[0x98], 1) << "the model set the store up";
  EXPECT_EQ(Expected[0x99], 3) << "the model's history is full";
  for (int Index = UPPER_FIRST; Index < 256; Index++) {
    ASSERT_NE(B.Report.Cmos[Index], -1) << "index " << Index << " not reported";
    EXPECT_EQ(B.Report.Cmos[Index], Expected[Index]) << "CMOS index 0x" << std::hex << Index;
  }
}

// Each index is written Index ^ Mask through the ports, then read back through them:
// two masks put every bit of every byte both ways.
TEST(BootRecords, TheUpperBankKeepsAll128Bytes) {
  for (const int Mask : {0xA5, 0x5A}) {
    SCOPED_TRACE(Mask);
    QemuOptions Options = DefaultOptions();
    ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
    Options.Files["opt/isr/cmos-fill"] = std::to_string(Mask);
    const Boot B = RunBoot(Options);
    ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
    for (int Index = UPPER_FIRST; Index < 256; Index++) {
      EXPECT_EQ(B.Report.Cmos[Index], Index ^ Mask) << "CMOS index 0x" << std::hex << Index;
    }
  }
}

}  // namespace
}  // namespace e2e
