#include "recorder/debug_log.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "recorder/boot_records.h"
#include "sim/machine.h"
#include "tests/recorder/cmos_layout.h"
#include "tests/recorder/cmos_steps.h"
#include "sim/rtc_cmos.h"

namespace {

using sim::Access;
using Trace = std::vector<Access>;

// The digest is the first four bytes in text order plus the low byte of the sum of all sixteen.
// Here the sum is 0x11 * 120 = 0x7F8, giving 00 11 22 33 F8.
constexpr EFI_GUID SAMPLE_GUID = {0x00112233, 0x4455, 0x6677,
                                  {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
constexpr EFI_GUID OTHER_GUID = {0xF13DA2ED, 0x6AFB, 0x45CC,
                                 {0xBF, 0x72, 0x55, 0x43, 0x59, 0x04, 0xC5, 0x68}};

void RtcRead(Trace &T, uint8_t Register, uint8_t Value) {
  T.push_back(sim::PortWrite(0x70, 1, Register));
  T.push_back(sim::PortRead(0x71, 1, Value));
}

// The accesses of recording one entry (after any archive): digest, RTC, time, scratch.
Trace RecordTrace(const std::array<uint8_t, 5> &Digest, uint8_t MonthBcd, uint8_t DayBcd,
                  uint8_t HourBcd, uint8_t MinuteBcd, const std::array<uint8_t, 3> &TimeBytes) {
  // One entry makes 58 accesses: 10 for the digest, 8 for the clock, 6 for the time and 34 for the
  // scratch bytes. The record's sixth byte at 0xCF is not among them.
  Trace T;
  for (unsigned I = 0; I < 5; I++) CmosWrite(T, static_cast<uint8_t>(0xA0 + I), Digest[I]);
  RtcRead(T, 0x08, MonthBcd);
  RtcRead(T, 0x07, DayBcd);
  RtcRead(T, 0x04, HourBcd);
  RtcRead(T, 0x02, MinuteBcd);
  for (unsigned I = 0; I < 3; I++) CmosWrite(T, static_cast<uint8_t>(0xA5 + I), TimeBytes[I]);
  for (unsigned I = 0xC0; I <= 0xCE; I++) CmosWrite(T, static_cast<uint8_t>(I), 0);
  CmosWrite(T, 0x90, 0);
  CmosWrite(T, 0x91, 0);
  return T;
}

// Notes how many accesses the trace held when each debug text arrived.
class HookOrderMachine : public sim::Machine {
 public:
  void BusDebugText(const char *Text, size_t Length) override {
    // The size is noted before the text is passed on. The call to the base class has to stay,
    // because it is what fills Messages().
    TraceSizeAtText.push_back(Trace().size());
    sim::Machine::BusDebugText(Text, Length);
  }
  std::vector<size_t> TraceSizeAtText;
};

class DebugLogTest : public testing::Test {
 protected:
  DebugLogTest() : Rtc(sim::AddRtcCmos(M)), Installed(M) {
    Rtc.SetUpper(CMOS_BOOT_RECORDS_VALID, 1);
    Rtc.SetUpper(CMOS_HISTORY_COUNT, 0);
    Rtc.SetUpper(0xCF, 0x6C);  // the current record's sixth byte, never written on entry
    for (unsigned I = 0xC0; I <= 0xCE; I++) Rtc.SetUpper(static_cast<uint8_t>(I), 0x33);
    Rtc.SetUpper(0x90, 0x33);
    Rtc.SetUpper(0x91, 0x33);
    // This time packs to 06 7B 1E: month 6, then 15 * 8 + 12 / 4 = 123, then 12 * 64 + 30 cut to 8
    // bits = 30.
    Rtc.SetTime(6, 15, 12, 30);
  }
  std::array<uint8_t, 9> Record(unsigned Slot) const {
    std::array<uint8_t, 9> R{};
    for (unsigned I = 0; I < 9; I++) R[I] = Rtc.Upper(CMOS_SLOT_INDEXES[Slot][I]);
    return R;
  }

  HookOrderMachine M;
  sim::RtcCmos &Rtc;
  sim::ScopedMachine Installed;
};

TEST_F(DebugLogTest, NullFormatIsTrueAndTouchesNothing) {
  EXPECT_EQ(DebugLog(LOG_INFO, nullptr), TRUE);
  EXPECT_TRUE(M.Trace().empty());
  EXPECT_TRUE(M.Messages().empty());
}

// The level filters nothing: each level gives the same result, text and accesses.
TEST_F(DebugLogTest, EveryLevelGetsTheSameTreatment) {
  for (UINT32 Level : {0u, LOG_INFO, LOG_ERROR, 0xFFFFFFFFu}) {
    SCOPED_TRACE(testing::Message() << "level 0x" << std::hex << Level);
    M.ClearTrace();
    M.ClearMessages();
    EXPECT_EQ(DebugLog(Level, "Switch to recovery mode\n"), FALSE);
    EXPECT_TRUE(M.Trace().empty()) << "a text without the marker touches no port";
    // The marker counts in both spellings, ".ENTRY(" here and ".Entry(" in later tests.
    EXPECT_EQ(DebugLog(Level, "Foo.ENTRY([%g])", &SAMPLE_GUID), TRUE);
    EXPECT_EQ(M.Trace(), RecordTrace({0x00, 0x11, 0x22, 0x33, 0xF8}, 0x06, 0x15, 0x12, 0x30,
                                     {0x06, 0x7B, 0x1E}));
    // A line feed in the format leaves as carriage return and line feed; text without one gets no
    // line end added.
    EXPECT_EQ(M.Messages(), (std::vector<std::string>{
                                "Switch to recovery mode\r\n",
                                "Foo.ENTRY([00112233-4455-6677-8899-AABBCCDDEEFF])"}));
  }
}

TEST_F(DebugLogTest, ModuleEntryBecomesTheCurrentRecordAndLeavesFlagCountAndSixthByte) {
  EXPECT_EQ(DebugLog(LOG_INFO, "PlatformInit.Entry([%g]) at %d\n", &SAMPLE_GUID, 7), TRUE);
  EXPECT_EQ(M.Trace(), RecordTrace({0x00, 0x11, 0x22, 0x33, 0xF8}, 0x06, 0x15, 0x12, 0x30,
                                   {0x06, 0x7B, 0x1E}));
  EXPECT_EQ(Record(0), (std::array<uint8_t, 9>{0x00, 0x11, 0x22, 0x33, 0xF8, 0x6C, 0x06, 0x7B,
                                               0x1E}));
  // An ordinary module entry overwrites slot 0 and never reads the flag or the count; only a core
  // entry touches the history.
  EXPECT_EQ(Rtc.Upper(0x98), 1);
  EXPECT_EQ(Rtc.Upper(0x99), 0);
  EXPECT_EQ(Rtc.Upper(0xC7), 0);
  EXPECT_EQ(Rtc.Upper(0x91), 0);
  EXPECT_EQ(M.Messages(), (std::vector<std::string>{
                              "PlatformInit.Entry([00112233-4455-6677-8899-AABBCCDDEEFF]) at 7\r\n"}));
}

// A core entry moves the record of the previous entry into the history before the new
// record is written.
TEST_F(DebugLogTest, CoreEntryArchivesThePreviousEntryFirst) {
  // The two entries differ in both GUID and time, so a record archived after the overwrite instead
  // of before it would show in slot 1.
  Rtc.SetTime(12, 31, 23, 59);
  DebugLog(LOG_INFO, "Foo.ENTRY([%g])\n", &OTHER_GUID);
  const std::array<uint8_t, 9> Previous = Record(0);
  M.ClearTrace();
  Rtc.SetTime(1, 1, 0, 0);

  EXPECT_EQ(DebugLog(LOG_INFO, "PeiCore.Entry([%g])\n", &SAMPLE_GUID), TRUE);
  Trace Expected;
  // The archive's accesses come first: flag, count, raised count, then nine bytes from slot 0 to
  // slot 1.
  CmosRead(Expected, 0x98, 1);
  CmosRead(Expected, 0x99, 0);
  CmosWrite(Expected, 0x99, 1);
  for (unsigned I = 0; I < 9; I++) {
    CmosRead(Expected, CMOS_SLOT_INDEXES[0][I], Previous[I]);
    CmosWrite(Expected, CMOS_SLOT_INDEXES[1][I], Previous[I]);
  }
  const Trace Entry = RecordTrace({0x00, 0x11, 0x22, 0x33, 0xF8}, 0x01, 0x01, 0x00, 0x00,
                                  {0x01, 0x08, 0x00});
  Expected.insert(Expected.end(), Entry.begin(), Entry.end());
  EXPECT_EQ(M.Trace(), Expected);
  // For OTHER_GUID the byte sum is 0x886, hence the fifth byte 0x86. The sixth, 0x6C, is the
  // fixture's value carried along by the copy.
  EXPECT_EQ(Record(1), (std::array<uint8_t, 9>{0xF1, 0x3D, 0xA2, 0xED, 0x86, 0x6C, 0x0C,
                                                     0xFD, 0xFB}));
  EXPECT_EQ(Rtc.Upper(0x99), 1);
}

TEST_F(DebugLogTest, CoreEntryOnAStoreNotSetUpSetsItUpThenRecords) {
  Rtc.SetUpper(CMOS_BOOT_RECORDS_VALID, 0);
  EXPECT_EQ(DebugLog(LOG_INFO, "PEICORE.ENTRY([%g])", &SAMPLE_GUID), TRUE);
  EXPECT_EQ(Rtc.Upper(0x98), 1);
  EXPECT_EQ(Rtc.Upper(0x99), 0);
  // The sixth byte is 0 here, not the fixture's 0x6C, because setting up the store clears the
  // whole current record before the entry is written.
  EXPECT_EQ(Record(0), (std::array<uint8_t, 9>{0x00, 0x11, 0x22, 0x33, 0xF8, 0x00, 0x06, 0x7B,
                                               0x1E}));
}

// The marker without a GUID text in brackets still records the entry, with a zero digest.
TEST_F(DebugLogTest, EntryWithoutGuidTextRecordsAZeroDigest) {
  // The brackets are present but hold no GUID, so they must not yield a partial digest; the time
  // is still recorded.
  EXPECT_EQ(DebugLog(LOG_INFO, "Foo.Entry(%a)\n", "[not a guid]"), TRUE);
  EXPECT_EQ(M.Trace(), RecordTrace({0, 0, 0, 0, 0}, 0x06, 0x15, 0x12, 0x30, {0x06, 0x7B, 0x1E}));
}

// The formatted text is cut to 254 characters before it is searched and handed on.
TEST_F(DebugLogTest, OnlyTheFirst254CharactersAreSearched) {
  const std::string Pad247(247, 'x');
  // The marker is 7 characters long, so 247 + 7 = 254 just fits. One more character in front cuts
  // off its "(".
  EXPECT_EQ(DebugLog(LOG_INFO, "%a.ENTRY(", Pad247.c_str()), TRUE) << "marker ends at 254";
  M.ClearTrace();
  EXPECT_EQ(DebugLog(LOG_INFO, "x%a.ENTRY(", Pad247.c_str()), FALSE) << "marker cut";
  EXPECT_TRUE(M.Trace().empty());
  EXPECT_EQ(M.Messages().back(), "x" + Pad247 + ".ENTRY");

  // A GUID text is seen only when its "]" lies inside the kept text (position 253 at most).
  for (const auto &[Pad, Seen] : {std::pair{209u, true}, std::pair{210u, false}}) {
    const std::string Padding(Pad, 'y');
    M.ClearTrace();
    EXPECT_EQ(DebugLog(LOG_INFO, "%a.ENTRY([%g])", Padding.c_str(), &SAMPLE_GUID), TRUE);
    const std::array<uint8_t, 5> Digest =
        Seen ? std::array<uint8_t, 5>{0x00, 0x11, 0x22, 0x33, 0xF8} : std::array<uint8_t, 5>{};
    EXPECT_EQ(M.Trace(), RecordTrace(Digest, 0x06, 0x15, 0x12, 0x30, {0x06, 0x7B, 0x1E}))
        << "padding " << Pad;
    EXPECT_EQ(M.Messages().back().size(), 254u);
  }
}

TEST_F(DebugLogTest, EachMessageReachesTheDebugTextOnceBeforeAnyPortAccess) {
  DebugLog(LOG_INFO, "PeiCore.Entry([%g])\n", &SAMPLE_GUID);
  DebugLog(LOG_ERROR, "IsRecovery: %r\n", EFI_INVALID_PARAMETER);
  EXPECT_EQ(M.Messages(), (std::vector<std::string>{
                              "PeiCore.Entry([00112233-4455-6677-8899-AABBCCDDEEFF])\r\n",
                              "IsRecovery: Invalid Parameter\r\n"}));
  ASSERT_EQ(M.TraceSizeAtText.size(), 2u);
  // Zero accesses at the first text shows that even the archive's reads come after it. The second
  // size is not checked, since by then the trace holds the first entry's accesses.
  EXPECT_EQ(M.TraceSizeAtText[0], 0u);
}

}  // namespace
