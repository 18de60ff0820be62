#include "recorder/boot_records.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/machine.h"
#include "tests/recorder/cmos_layout.h"
#include "tests/recorder/cmos_steps.h"
#include "sim/rtc_cmos.h"

namespace {

using sim::Access;
using Trace = std::vector<Access>;
using Record = std::array<uint8_t, BOOT_RECORD_LENGTH>;


class BootRecords : public testing::Test {
 protected:
  BootRecords() : Rtc(sim::AddRtcCmos(M)), Installed(M) {}

  // A slot is not one run of bytes: slot 0 is 0xA0 to 0xA4, then 0xCF as its sixth byte, then 0xA5
  // to 0xA7. The index table hides this from the tests.
  void PutRecord(unsigned Slot, const Record &R) {
    for (unsigned I = 0; I < BOOT_RECORD_LENGTH; I++) {
      Rtc.SetUpper(CMOS_SLOT_INDEXES[Slot][I], R[I]);
    }
  }
  Record GetRecord(unsigned Slot) const {
    Record R{};
    for (unsigned I = 0; I < BOOT_RECORD_LENGTH; I++) {
      R[I] = Rtc.Upper(CMOS_SLOT_INDEXES[Slot][I]);
    }
    return R;
  }
  // A record whose bytes all differ from those of records with another Seed.
  static Record Distinct(uint8_t Seed) {
    // The bytes run upward from Seed, so two records share no value when their seeds are at least
    // nine apart; tests that hold several records space them by 0x10.
    Record R{};
    for (unsigned I = 0; I < BOOT_RECORD_LENGTH; I++) R[I] = static_cast<uint8_t>(Seed + I);
    return R;
  }
  // Count is not limited to 3, which lets tests plant stray values such as 0xFF.
  void MarkSetUp(uint8_t Count) {
    Rtc.SetUpper(CMOS_BOOT_RECORDS_VALID, 1);
    Rtc.SetUpper(CMOS_HISTORY_COUNT, Count);
  }
  void FillScratch(uint8_t Value) {
    // The loop stops at 0xCE because 0xCF belongs to the current record. With 0x90 and 0x91 this
    // makes 17 scratch bytes.
    for (unsigned I = 0xC0; I <= 0xCE; I++) Rtc.SetUpper(static_cast<uint8_t>(I), Value);
    Rtc.SetUpper(0x90, Value);
    Rtc.SetUpper(0x91, Value);
  }
  // Expected accesses of copying one slot into another, for the bytes as they are now.
  void ExpectCopy(Trace &T, unsigned From, unsigned To, const Record &Moved) {
    // One byte costs four accesses, and its write comes before the next byte's read. A copy that
    // first read the whole slot would give the same memory but another trace.
    for (unsigned I = 0; I < BOOT_RECORD_LENGTH; I++) {
      CmosRead(T, CMOS_SLOT_INDEXES[From][I], Moved[I]);
      CmosWrite(T, CMOS_SLOT_INDEXES[To][I], Moved[I]);
    }
  }
  // The valid flag is cleared first, so a reset broken off midway leaves a store that reads as not
  // set up. The record's bytes go in address order here, with 0xCF after 0xA7 rather than as the
  // sixth.
  static Trace ResetTrace() {
    Trace T;
    CmosWrite(T, 0x98, 0);
    CmosWrite(T, 0x99, 0);
    for (unsigned I = 0xA0; I <= 0xA7; I++) CmosWrite(T, static_cast<uint8_t>(I), 0);
    CmosWrite(T, 0xCF, 0);
    for (unsigned I = 0xC0; I <= 0xCE; I++) CmosWrite(T, static_cast<uint8_t>(I), 0);
    CmosWrite(T, 0x90, 0);
    CmosWrite(T, 0x91, 0);
    return T;
  }

  // Members are built in this order and destroyed in reverse: M must exist before the RTC is added
  // to it and before Installed takes it, and must outlive both uses.
  sim::Machine M;
  sim::RtcCmos &Rtc;
  sim::ScopedMachine Installed;
};

TEST_F(BootRecords, ResetZeroesFlagCountCurrentRecordAndScratchInOrder) {
  for (unsigned Slot = 0; Slot < BOOT_RECORD_SLOT_COUNT; Slot++) PutRecord(Slot, Distinct(0x10 * (Slot + 1)));
  MarkSetUp(2);
  FillScratch(0x5A);
  ResetBootRecords();
  EXPECT_EQ(M.Trace(), ResetTrace());
  EXPECT_EQ(Rtc.Upper(0x98), 0);
  EXPECT_EQ(Rtc.Upper(0x99), 0);
  EXPECT_EQ(GetRecord(0), Record{});
  for (unsigned Slot = 1; Slot < BOOT_RECORD_SLOT_COUNT; Slot++) {
    // A reset leaves old history bytes in place; the zero count alone marks those slots as free.
    EXPECT_EQ(GetRecord(Slot), Distinct(0x10 * (Slot + 1))) << "history slot " << Slot;
  }
}

TEST_F(BootRecords, ArchiveOnStoreNotSetUpResetsAndMarksValidMovingNothing) {
  PutRecord(0, Distinct(0x10));
  PutRecord(1, Distinct(0x20));
  Rtc.SetUpper(0x99, 2);  // stray count under a cleared flag
  FillScratch(0xEE);
  ArchiveCurrentRecord();

  Trace Expected;
  // With the flag at 0 the count is not even read, so the stray 2 has no effect.
  CmosRead(Expected, 0x98, 0);
  Trace Reset = ResetTrace();
  Expected.insert(Expected.end(), Reset.begin(), Reset.end());
  // The flag is set only after everything is zeroed. The old slot 0 is wiped, not archived, since
  // nothing vouches for its contents.
  CmosWrite(Expected, 0x98, 1);
  EXPECT_EQ(M.Trace(), Expected);
  EXPECT_EQ(Rtc.Upper(0x98), 1);
  EXPECT_EQ(Rtc.Upper(0x99), 0);
  EXPECT_EQ(GetRecord(0), Record{});
  EXPECT_EQ(GetRecord(1), Distinct(0x20));
  for (unsigned I = 0xC0; I <= 0xCE; I++) EXPECT_EQ(Rtc.Upper(static_cast<uint8_t>(I)), 0);
  EXPECT_EQ(Rtc.Upper(0x90), 0);
  EXPECT_EQ(Rtc.Upper(0x91), 0);
}

TEST_F(BootRecords, HistoryFillsSlotsOneToThreeThenDropsTheOldest) {
  ArchiveCurrentRecord();  // sets the store up
  const Record A = Distinct(0x10), B = Distinct(0x20), C = Distinct(0x30), D = Distinct(0x40);
  // Below 3 the record goes to slot count + 1: A at count 0 to slot 1, B to slot 2, C to slot 3.
  for (const Record &R : {A, B, C}) {
    PutRecord(0, R);
    ArchiveCurrentRecord();
    EXPECT_EQ(GetRecord(0), R) << "the archive leaves the current record as it was";
  }
  EXPECT_EQ(Rtc.Upper(0x99), 3);
  EXPECT_EQ(GetRecord(1), A);
  EXPECT_EQ(GetRecord(2), B);
  EXPECT_EQ(GetRecord(3), C);

  PutRecord(0, D);
  ArchiveCurrentRecord();
  EXPECT_EQ(Rtc.Upper(0x99), 3);
  // At count 3 the history moves down by one: A is dropped, B and C take slots 1 and 2, and D goes
  // to slot 3.
  EXPECT_EQ(GetRecord(1), B);
  EXPECT_EQ(GetRecord(2), C);
  EXPECT_EQ(GetRecord(3), D);
  EXPECT_EQ(GetRecord(0), D);
  EXPECT_EQ(Rtc.Upper(0x98), 1);
}

// Each byte, the sixth included, is read from its source and written to its destination
// before the next: 0xA0 to 0xA8 ... 0xCF to 0xDF ... 0xA7 to 0xAF.
TEST_F(BootRecords, ArchiveIntoFirstSlotRaisesCountThenCopiesByteByByte) {
  MarkSetUp(0);
  const Record Current = Distinct(0x61);
  PutRecord(0, Current);
  ArchiveCurrentRecord();

  Trace Expected;
  CmosRead(Expected, 0x98, 1);
  CmosRead(Expected, 0x99, 0);
  CmosWrite(Expected, 0x99, 1);
  ExpectCopy(Expected, 0, 1, Current);
  EXPECT_EQ(M.Trace(), Expected);
  // The sixth byte is checked at its literal index, so a mistake in the shared slot table could
  // not hide here.
  EXPECT_EQ(Rtc.Upper(0xDF), Current[BOOT_RECORD_SIXTH_BYTE]);
}

// A full history, or a stray count above 3, shifts slots 2 and 3 down and puts the
// current record in slot 3; the count is never written.
TEST_F(BootRecords, ArchiveIntoFullHistoryShiftsAndKeepsTheCount) {
  // A test for exactly 3 would take count 4 as room in a slot 5, and 0xFF + 1 wraps to 0 in a
  // byte; both must be treated as full.
  for (uint8_t Count : {uint8_t{3}, uint8_t{4}, uint8_t{0xFF}}) {
    SCOPED_TRACE(testing::Message() << "count " << int{Count});
    M.ClearTrace();
    MarkSetUp(Count);
    const Record Slot0 = Distinct(0x01), Slot1 = Distinct(0x11), Slot2 = Distinct(0x21),
                 Slot3 = Distinct(0x31);
    PutRecord(0, Slot0);
    PutRecord(1, Slot1);
    PutRecord(2, Slot2);
    PutRecord(3, Slot3);
    ArchiveCurrentRecord();

    Trace Expected;
    CmosRead(Expected, 0x98, 1);
    CmosRead(Expected, 0x99, Count);
    // Oldest first: slot 2 has to reach slot 1 before slot 3 overwrites it, and slot 3 has to be
    // moved before slot 0 does.
    ExpectCopy(Expected, 2, 1, Slot2);
    ExpectCopy(Expected, 3, 2, Slot3);
    ExpectCopy(Expected, 0, 3, Slot0);
    EXPECT_EQ(M.Trace(), Expected);
    EXPECT_EQ(Rtc.Upper(0x99), Count);
    EXPECT_EQ(Rtc.Upper(0xDF), Slot2[BOOT_RECORD_SIXTH_BYTE]);
    EXPECT_EQ(Rtc.Upper(0xEF), Slot3[BOOT_RECORD_SIXTH_BYTE]);
    EXPECT_EQ(Rtc.Upper(0xFF), Slot0[BOOT_RECORD_SIXTH_BYTE]);
    EXPECT_EQ(Rtc.Upper(0xCF), Slot0[BOOT_RECORD_SIXTH_BYTE]);
  }
}

TEST_F(BootRecords, DigestGoesToA0ToA4AndLeavesTheRestOfTheRecord) {
  PutRecord(0, Distinct(0x80));
  const UINT8 Digest[BOOT_RECORD_DIGEST_LENGTH] = {0x00, 0x11, 0x22, 0x33, 0xF8};
  WriteCurrentDigest(Digest);
  Trace Expected;
  for (unsigned I = 0; I < BOOT_RECORD_DIGEST_LENGTH; I++) {
    CmosWrite(Expected, static_cast<uint8_t>(0xA0 + I), Digest[I]);
  }
  EXPECT_EQ(M.Trace(), Expected);
  // Only the first five bytes change; 0x85 to 0x88 are the sixth to ninth bytes as PutRecord left
  // them.
  EXPECT_EQ(GetRecord(0), (Record{0x00, 0x11, 0x22, 0x33, 0xF8, 0x85, 0x86, 0x87, 0x88}));
}

TEST_F(BootRecords, RtcIsReadMonthDayHourMinuteOnceEachAndConvertedFromBcd) {
  Rtc.SetTime(12, 31, 23, 59);
  RtcTime Time{};
  ReadRtcTime(&Time);
  // The clock uses the lower-bank ports 0x70 and 0x71. Each BCD byte holds two decimal digits, so
  // 0x59 becomes 5 * 10 + 9 = 59.
  EXPECT_EQ(M.Trace(), (Trace{sim::PortWrite(0x70, 1, 0x08), sim::PortRead(0x71, 1, 0x12),
                              sim::PortWrite(0x70, 1, 0x07), sim::PortRead(0x71, 1, 0x31),
                              sim::PortWrite(0x70, 1, 0x04), sim::PortRead(0x71, 1, 0x23),
                              sim::PortWrite(0x70, 1, 0x02), sim::PortRead(0x71, 1, 0x59)}));
  EXPECT_EQ(Time.Month, 12);
  EXPECT_EQ(Time.Day, 31);
  EXPECT_EQ(Time.Hour, 23);
  EXPECT_EQ(Time.Minute, 59);
}

// Registers that are not BCD go through (high nibble) * 10 + (low nibble) all the same.
TEST_F(BootRecords, RtcRegistersThatAreNotBcdUseTheSameFormula) {
  struct Case {
    uint8_t Raw;
    uint8_t Plain;
  };
  // For example 0x1A gives 1 * 10 + 10 = 20 and 0xFF gives 15 * 10 + 15 = 165, the largest result,
  // which still fits in a byte.
  for (const Case &C : {Case{0x00, 0}, Case{0x09, 9}, Case{0x10, 10}, Case{0x59, 59},
                        Case{0x1A, 20}, Case{0x9F, 105}, Case{0xFF, 165}}) {
    Rtc.SetLower(0x02, C.Raw);
    RtcTime Time{};
    ReadRtcTime(&Time);
    EXPECT_EQ(Time.Minute, C.Plain) << "minutes register 0x" << std::hex << int{C.Raw};
  }
}

// The three bytes are the month, day * 8 + hour / 4, and hour * 64 + minute cut to 8 bits. For
// 12/31 23:59 that is 0x0C, then 248 + 5 = 0xFD, then 0xC0 + 59 = 0xFB: the hour's top three bits
// sit in the second byte and its low two in the third.
TEST_F(BootRecords, TimeIsPackedIntoA5ToA7) {
  struct Case {
    RtcTime Time;
    std::array<uint8_t, 3> Bytes;
  };
  const Case Cases[] = {
      {{12, 31, 23, 59}, {0x0C, 0xFD, 0xFB}},
      {{1, 1, 0, 0}, {0x01, 0x08, 0x00}},
      {{6, 15, 12, 30}, {0x06, 0x7B, 0x1E}},
      // Out-of-range values keep 8 bits of each sum: 40 * 8 = 0x140, 165 / 4 = 41 (7 kept),
      // 165 * 64 + 165 = 0x29E5.
      {{165, 40, 165, 165}, {0xA5, 0x41, 0xE5}},
  };
  for (const Case &C : Cases) {
    M.ClearTrace();
    WriteCurrentTime(&C.Time);
    Trace Expected;
    CmosWrite(Expected, 0xA5, C.Bytes[0]);
    CmosWrite(Expected, 0xA6, C.Bytes[1]);
    CmosWrite(Expected, 0xA7, C.Bytes[2]);
    EXPECT_EQ(M.Trace(), Expected) << int{C.Time.Month} << "/" << int{C.Time.Day} << " "
                                   << int{C.Time.Hour} << ":" << int{C.Time.Minute};
  }
}

TEST_F(BootRecords, ClearEntryScratchWritesSeventeenZerosInOrder) {
  FillScratch(0x77);
  PutRecord(0, Distinct(0x40));
  ClearEntryScratch();
  Trace Expected;
  for (unsigned I = 0xC0; I <= 0xCE; I++) CmosWrite(Expected, static_cast<uint8_t>(I), 0);
  CmosWrite(Expected, 0x90, 0);
  CmosWrite(Expected, 0x91, 0);
  EXPECT_EQ(M.Trace(), Expected);
  // The record survives in full, its sixth byte at 0xCF included, although that index directly
  // follows the cleared run.
  EXPECT_EQ(GetRecord(0), Distinct(0x40));
}

}  // namespace
