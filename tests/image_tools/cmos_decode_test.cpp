// The CMOS decoder reads the bank the module's own DebugLog wrote on the machine model,
// in each dump form, and names the files behind the records; bad dumps name their fault.
#include "tools/image_tools/cmos_decode.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "recorder/debug_log.h"
#include "sim/machine.h"
#include "sim/rtc_cmos.h"
#include "tests/support/run_isr.h"
#include "tools/flash_image/flash_image.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/pi_text.h"

namespace {

// The bytes 00, 11 to FF add up to 0x7F8, whose low byte is the 0xF8 that ends the digest expected
// below; its first four bytes are the leading GUID digits.
constexpr EFI_GUID CORE = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
constexpr EFI_GUID PLATFORM = {0x8BBBD1B6, 0xE3D0, 0x4D7F, {0xBE, 0xC5, 0x6E, 0x7D, 0xF6, 0x6F, 0xF9, 0x46}};

std::string EntryLine(const char *Module, const EFI_GUID &G) {
  return std::string(Module) + ".Entry([" + image_tools::GuidText(G) + "])";
}

// The upper bank's 0x80 to 0xFF after the core entry, then a platform module's entry,
// then a second core entry, recorded by the module on the machine model at 31 Dec 23:59.
std::vector<uint8_t> RecordedUpperHalf() {
  sim::Machine M;
  sim::ScopedMachine Installed(M);
  sim::RtcCmos &Rtc = sim::AddRtcCmos(M);
  Rtc.SetTime(12, 31, 23, 59);
  // Order matters: the last core entry must leave CORE as the current record and PLATFORM as the
  // only history record. The first core entry appears in neither count, and the two spellings of
  // the core's name must both be recognised.
  for (const std::string &Line : {EntryLine("PEICORE", CORE), EntryLine("Platform", PLATFORM),
                                  EntryLine("PeiCore", CORE)}) {
    DebugLog(LOG_INFO, "%a\n", Line.c_str());
  }
  std::vector<uint8_t> Half;
  for (int I = 0x80; I < 0x100; I++) Half.push_back(Rtc.Upper(static_cast<uint8_t>(I)));
  return Half;
}

std::vector<uint8_t> Text(const std::string &S) { return {S.begin(), S.end()}; }

// What a field tool prints for a file holding Bytes.
std::string ToolOutput(const std::string &Command, const std::vector<uint8_t> &Bytes) {
  char Path[] = "/tmp/isr-cmos-XXXXXX";
  const int Fd = mkstemp(Path);
  EXPECT_GE(Fd, 0);
  EXPECT_EQ(write(Fd, Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
  close(Fd);
  const tool::Ran R = tool::RunShell(Command + " " + Path + " 2>&1");
  EXPECT_EQ(R.Status, 0) << Command << ": " << R.Output;
  unlink(Path);
  return R.Output;
}

// Text forms made in process: the emulated board's console lines, index lines, and isr
// boot's listing of the bytes a boot changed (here every byte from 0).
std::string ConsoleLines(const std::vector<uint8_t> &Half) {
  std::string Out = "ModuleEntry: 0\n";
  char Byte[16];
  for (size_t I = 0x10; I < Half.size(); I++) {
    if (I % 16 == 0) std::snprintf(Byte, sizeof(Byte), "EMU: cmos %02x:", static_cast<unsigned>(0x80 + I)), Out += Byte;
    std::snprintf(Byte, sizeof(Byte), " %02x%s", Half[I], I % 16 == 15 ? "\n" : "");
    Out += Byte;
  }
  return Out;
}

std::string ReportListing(const std::vector<uint8_t> &Half) {
  std::string Out = "IsRecovery: Success\nCMOS boot record bytes changed:\n";
  char Line[48];
  for (size_t I = 0x10; I < Half.size(); I++) {
    std::snprintf(Line, sizeof(Line), "  0x%02X: 0x00 -> 0x%02X\n", static_cast<unsigned>(0x80 + I), Half[I]);
    Out += Line;
  }
  return Out;
}

TEST(CmosDecode, EveryDumpFormGivesTheRecordsTheModuleWrote) {
  const std::vector<uint8_t> Half = RecordedUpperHalf();
  // Both banks as a board tool reads them: the lower bank (clock registers and zeros,
  // which hexdump and od fold into "*" lines), then the upper bank's 0x80 to 0xFF.
  std::vector<uint8_t> Both(256, 0x00);
  Both[0x02] = 0x59, Both[0x04] = 0x23, Both[0x07] = 0x31, Both[0x08] = 0x12;
  std::copy(Half.begin(), Half.end(), Both.begin() + 128);
  std::string Indexed;
  for (size_t I = 0x10; I < Half.size(); I += 16) {
    char Line[8];
    std::snprintf(Line, sizeof(Line), "%02X:", static_cast<unsigned>(0x80 + I));
    Indexed += Line;
    for (size_t J = I; J < I + 16; J++) std::snprintf(Line, sizeof(Line), " %02X", Half[J]), Indexed += Line;
    Indexed += "\n";
  }
  struct Case {
    std::vector<uint8_t> Dump;
    const char *Form;
  };
  const Case CASES[] = {
      {Half, "raw bytes"},
      {Both, "raw bytes"},
      {Text(ToolOutput("xxd", Both)), "xxd"},
      {Text(ToolOutput("xxd -g1", Half)), "xxd"},
      {Text(ToolOutput("xxd -p", Both)), "plain hex (xxd -p)"},
      {Text(ToolOutput("hexdump -C", Both)), "hexdump -C"},
      {Text(ToolOutput("od -A x -t x1", Both)), "od -A x -t x1"},
      {Text(ToolOutput("od -t x1", Both)), "od -t x1"},
      {Text(ToolOutput("nvramtool -X", Both)), "nvramtool -x"},
      {Text(ToolOutput("nvramtool -x -D", Both)), "nvramtool -x"},
      {Text(ConsoleLines(Half)), "the emulated board's console (EMU: cmos lines)"},
      {Text(Indexed), "index: bytes lines"},
      {Text(ReportListing(Half)), "isr boot's report (CMOS boot record bytes changed)"},
  };
  for (const Case &C : CASES) {
    const image_tools::CmosDump Dump = image_tools::ReadCmosDump(C.Dump);
    SCOPED_TRACE(std::string(C.Form) + ": " + std::string(C.Dump.begin(), C.Dump.begin() + std::min<size_t>(C.Dump.size(), 200)));
    EXPECT_EQ(Dump.Form, C.Form);
    const image_tools::BootRecords R = image_tools::DecodeBootRecords(Dump.Bank);
    EXPECT_EQ(R.State, image_tools::StoreState::SetUp);
    EXPECT_EQ(R.Valid, 1);
    EXPECT_EQ(R.HistoryCount, 1);
    EXPECT_EQ(R.Current.Digest, image_tools::EntryDigestOf(CORE));
    EXPECT_EQ(R.Current.Digest, (std::array<uint8_t, 5>{0x00, 0x11, 0x22, 0x33, 0xF8}));
    ASSERT_EQ(R.History.size(), 1u);
    EXPECT_EQ(R.History[0].Digest, image_tools::EntryDigestOf(PLATFORM));
    EXPECT_EQ(R.Current.TimeBytes, (std::array<uint8_t, 3>{0x0C, 0xFD, 0xFB}));
    EXPECT_EQ(R.History[0].Time.Month, 12);
    EXPECT_EQ(R.History[0].Time.Day, 31);
    EXPECT_EQ(R.History[0].Time.Hour, 23);
    EXPECT_EQ(R.History[0].Time.Minute, 59);
    EXPECT_TRUE(R.Current.Time.NotBcd.empty());
    EXPECT_FALSE(R.Current.Missing);
  }
}

// A bank that lost its battery reads all ones, and a cleared one all zeros: neither holds
// records, and the decoder calls them that instead of decoding four records.
TEST(CmosDecode, ErasedAndClearedBanksAreCalledThat) {
  struct Case {
    uint8_t Fill;
    image_tools::StoreState State;
  };
  for (const Case C : {Case{0xFF, image_tools::StoreState::Erased}, Case{0x00, image_tools::StoreState::Cleared}}) {
    const auto R = image_tools::DecodeBootRecords(image_tools::ReadCmosDump(std::vector<uint8_t>(256, C.Fill)).Bank);
    EXPECT_EQ(R.State, C.State);
    EXPECT_TRUE(R.History.empty());
  }
  // Flag 0 with a record written since: the current record is there, the history is not kept.
  std::vector<uint8_t> Half = RecordedUpperHalf();
  Half[0x98 - 0x80] = 0;
  const auto R = image_tools::DecodeBootRecords(image_tools::ReadCmosDump(Half).Bank);
  EXPECT_EQ(R.State, image_tools::StoreState::NotSetUp);
  EXPECT_EQ(R.Current.Digest, image_tools::EntryDigestOf(CORE));
  EXPECT_TRUE(R.History.empty());
}

TEST(CmosDecode, RtcDigitsThatWereNotBcdShowAsFieldsOutOfRange) {
  sim::Machine M;
  sim::ScopedMachine Installed(M);
  sim::RtcCmos &Rtc = sim::AddRtcCmos(M);
  Rtc.SetTime(6, 15, 12, 30);
  Rtc.SetLower(sim::RtcCmos::MONTH, 0x1A);    // 1*10 + 10 = 20
  Rtc.SetLower(sim::RtcCmos::MINUTES, 0x5F);  // 65: spills into the hour bits
  DebugLog(LOG_INFO, "%a\n", EntryLine("PEICORE", CORE).c_str());
  std::vector<uint8_t> Half;
  for (int I = 0x80; I < 0x100; I++) Half.push_back(Rtc.Upper(static_cast<uint8_t>(I)));
  const auto R = image_tools::DecodeBootRecords(image_tools::ReadCmosDump(Half).Bank);
  EXPECT_EQ(R.Current.Time.NotBcd, (std::vector<std::string>{"month"}));
  EXPECT_EQ(R.Current.Time.Month, 20);
  // The packing keeps 8 bits of Hour * 64 + Minute: the minute's excess is carried into
  // the hour, and what is left looks like a valid time (12:65 reads as 13:01).
  EXPECT_EQ(R.Current.Time.Hour, 13);
  EXPECT_EQ(R.Current.Time.Minute, 1);
}

TEST(CmosDecode, RecordsNameTheImageFileWithTheirDigest) {
  flash_image::Volume Main;
  Main.Files.push_back(flash_image::RawFile(CORE, {1}));
  Main.Files.push_back(flash_image::RawFile(PLATFORM, {2}));
  flash_image::Image Flash(0x10000);
  Flash.AddVolume(0, Main);
  const image_tools::Inspection I = image_tools::Inspect(Flash.Data());
  // The digest comes from the file's GUID, not its contents, and files are counted from 1, so the
  // second one added is "file 2".
  const auto Named = image_tools::FilesWithDigest(I, image_tools::EntryDigestOf(PLATFORM), {"FV_MAIN"});
  ASSERT_EQ(Named.size(), 1u);
  EXPECT_EQ(Named[0].Where, "file 2 of FV_MAIN");
  // A digest that no file has gives an empty result, not an error.
  EXPECT_TRUE(image_tools::FilesWithDigest(I, {1, 2, 3, 4, 5}, {}).empty());
}

TEST(CmosDecode, DumpsItCannotUseNameTheirFault) {
  struct Case {
    std::vector<uint8_t> Dump;
    const char *Says;
  };
  const Case CASES[] = {
      {{}, "empty"},
      {std::vector<uint8_t>(100, 0x01), "100 bytes: a dump holds 128 bytes"},
      {std::vector<uint8_t>(257, 0x01), "257 bytes: a dump holds 128 bytes"},
      {std::vector<uint8_t>(114, 0x01), "/dev/nvram gives: the lower bank's indexes 0x0E to 0x7F"},
      {Text(ToolOutput("xxd", std::vector<uint8_t>(114, 0x01))), "/dev/nvram"},
      {Text("a0: 00 11\nb0: 00 1G\n"), "line 2: \"1G\""},
      {Text("90: 0 1 2\n"), "line 1: \"0\""},
      {Text("f8: 00 01 02 03 04 05 06 07 08\n"), "line 1: more bytes than the bank holds"},
      {Text("EMU: done\n"), "no CMOS bytes"},
      {Text("00 01 02\n"), "3 bytes: a dump holds 128 bytes"},
      {Text("00000000  00 01 02  |...|\n00000010: 00 01\n"), "line 2: not a line of a hexdump -C dump"},
      {Text("000000 00 01\n000020 00 01\n000010 00\n"), "line 3: offset 0x10 goes back"},
      {Text("{\"cmos_changed\": [{\"index\": 300, \"after\": 1}]}"), "is not an index and a byte"},
      {Text("{\"cmos_changed\": [}"), "not a JSON report"},
  };
  for (const Case &C : CASES) {
    try {
      image_tools::ReadCmosDump(C.Dump);
      ADD_FAILURE() << "accepted: " << C.Says;
    } catch (const image_tools::InputError &E) {
      EXPECT_NE(std::string(E.what()).find(C.Says), std::string::npos) << E.what();
    }
  }
}

}  // namespace
