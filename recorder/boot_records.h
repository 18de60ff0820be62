// Boot records in the upper bank of the RTC's battery-backed CMOS RAM: one current
// record, rewritten at every recorded module entry, and a history of three records into
// which the current one moves when the PEI core enters. The store lives in CMOS only;
// every operation is a fixed sequence of 8-bit port accesses and cannot fail.
#pragma once

#include "pei/pi_types.h"

// Upper-bank indexes of the store's own bytes.
constexpr UINT8 CMOS_BOOT_RECORDS_VALID = 0x98;  // 0: not set up; the store writes 1
constexpr UINT8 CMOS_HISTORY_COUNT = 0x99;       // history slots in use, 0 to 3

constexpr UINT32 BOOT_RECORD_LENGTH = 9;
constexpr UINT32 BOOT_RECORD_DIGEST_LENGTH = 5;
constexpr UINT32 BOOT_RECORD_TIME_LENGTH = 3;
constexpr UINT32 BOOT_RECORD_SLOT_COUNT = 4;  // slot 0 is the current record
constexpr UINT32 BOOT_RECORD_HISTORY_SLOTS = 3;

// A boot record as it lies in CMOS: the upper-bank index of each of its nine bytes, in
// record order (digest bytes 0 to 4, the sixth byte, time bytes 0 to 2).
struct BootRecord {
  UINT8 Index[BOOT_RECORD_LENGTH];
};

inline constexpr BootRecord BOOT_RECORD_SLOTS[BOOT_RECORD_SLOT_COUNT] = {
    {{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xCF, 0xA5, 0xA6, 0xA7}},
    {{0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xDF, 0xAD, 0xAE, 0xAF}},
    {{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xEF, 0xB5, 0xB6, 0xB7}},
    {{0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xFF, 0xBD, 0xBE, 0xBF}},
};

// Record-order positions of the parts of a record.
constexpr UINT32 BOOT_RECORD_SIXTH_BYTE = 5;
constexpr UINT32 BOOT_RECORD_TIME = 6;

// The RTC's date and time as plain numbers (converted from its BCD registers).
struct RtcTime {
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
};
static_assert(sizeof(RtcTime) == 4);

// Zeroes the valid flag, the count, the current record (sixth byte included) and the
// entry scratch; the history slots keep their bytes.
VOID ResetBootRecords(VOID);
// Moves the current record into the history (dropping the oldest once three are held);
// a store that is not set up is reset and marked valid instead.
VOID ArchiveCurrentRecord(VOID);
VOID WriteCurrentDigest(const UINT8 Digest[BOOT_RECORD_DIGEST_LENGTH]);
VOID ReadRtcTime(RtcTime *Time);
// Packs Time into the current record's three time bytes.
VOID WriteCurrentTime(const RtcTime *Time);
VOID ClearEntryScratch(VOID);
