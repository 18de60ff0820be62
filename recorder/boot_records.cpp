#include "recorder/boot_records.h"

#include "platform/platform.h"

namespace {

// Upper CMOS bank: the index goes to 0x72, the byte moves through 0x73.
constexpr IO_PORT CMOS_UPPER_INDEX_PORT{0x72};
constexpr IO_PORT CMOS_UPPER_DATA_PORT{0x73};

// RTC: register number to 0x70 with bit 7 (the NMI mask) clear, value through 0x71.
constexpr IO_PORT RTC_INDEX_PORT{0x70};
constexpr IO_PORT RTC_DATA_PORT{0x71};
constexpr UINT8 RTC_MINUTES = 0x02;
constexpr UINT8 RTC_HOURS = 0x04;
constexpr UINT8 RTC_DAY_OF_MONTH = 0x07;
constexpr UINT8 RTC_MONTH = 0x08;

// Entry scratch: 0xC0 to 0xCE, then 0x90 and 0x91.
constexpr UINT8 CMOS_ENTRY_SCRATCH_FIRST = 0xC0;
constexpr UINT8 CMOS_ENTRY_SCRATCH_LAST = 0xCE;
constexpr UINT8 CMOS_ENTRY_SCRATCH_LOW_0 = 0x90;
constexpr UINT8 CMOS_ENTRY_SCRATCH_LOW_1 = 0x91;

// The current record's digest and time bytes lie at 0xA0 to 0xA7 in a row.
constexpr UINT8 CMOS_CURRENT_RECORD_FIRST = 0xA0;
constexpr UINT8 CMOS_CURRENT_RECORD_LAST = 0xA7;

constexpr UINT8 BOOT_RECORDS_VALID = 1;

UINT8 CmosRead(UINT8 Index) {
  IoWrite8(CMOS_UPPER_INDEX_PORT, Index);
  return IoRead8(CMOS_UPPER_DATA_PORT);
}

VOID CmosWrite(UINT8 Index, UINT8 Value) {
  IoWrite8(CMOS_UPPER_INDEX_PORT, Index);
  IoWrite8(CMOS_UPPER_DATA_PORT, Value);
}

UINT8 RtcRead(UINT8 Register) {
  IoWrite8(RTC_INDEX_PORT, Register);
  return IoRead8(RTC_DATA_PORT);
}

// Registers that are not valid BCD go through the same formula, kept to 8 bits.
UINT8 BcdToPlain(UINT8 Value) {
  return static_cast<UINT8>((Value >> 4) * 10 + (Value & 0x0F));
}

// An RTC register in plain binary.
UINT8 RtcReadPlain(UINT8 Register) {
  return BcdToPlain(RtcRead(Register));
}

// Byte by byte in record order: each byte is read from its source index and written to
// its destination before the next one.
VOID CopySlot(UINT32 From, UINT32 To) {
  for (UINT32 Byte = 0; Byte < BOOT_RECORD_LENGTH; Byte++) {
    CmosWrite(BOOT_RECORD_SLOTS[To].Index[Byte], CmosRead(BOOT_RECORD_SLOTS[From].Index[Byte]));
  }
}

}  // namespace

VOID ResetBootRecords(VOID) {
  CmosWrite(CMOS_BOOT_RECORDS_VALID, 0);
  CmosWrite(CMOS_HISTORY_COUNT, 0);
  for (UINT32 Index = CMOS_CURRENT_RECORD_FIRST; Index <= CMOS_CURRENT_RECORD_LAST; Index++) {
    CmosWrite(static_cast<UINT8>(Index), 0);
  }
  CmosWrite(BOOT_RECORD_SLOTS[0].Index[BOOT_RECORD_SIXTH_BYTE], 0);
  ClearEntryScratch();
}

VOID ArchiveCurrentRecord(VOID) {
  if (CmosRead(CMOS_BOOT_RECORDS_VALID) == 0) {
    ResetBootRecords();
    CmosWrite(CMOS_BOOT_RECORDS_VALID, BOOT_RECORDS_VALID);
    return;
  }
  UINT8 Count = CmosRead(CMOS_HISTORY_COUNT);
  if (Count < BOOT_RECORD_HISTORY_SLOTS) {
    Count++;
    CmosWrite(CMOS_HISTORY_COUNT, Count);
    CopySlot(0, Count);
    return;
  }
  // Full (or a stray count above 3, taken as full and left as it is): drop the oldest.
  // Slots 2 and 3 move down a place, then the current record goes into slot 3. Kept a
  // loop: three calls take more bytes.
#pragma GCC unroll 1
  for (UINT32 To = 1; To <= BOOT_RECORD_HISTORY_SLOTS; To++) {
    CopySlot((To + 1) % BOOT_RECORD_SLOT_COUNT, To);
  }
}

VOID WriteCurrentDigest(const UINT8 Digest[BOOT_RECORD_DIGEST_LENGTH]) {
  for (UINT32 Byte = 0; Byte < BOOT_RECORD_DIGEST_LENGTH; Byte++) {
    CmosWrite(BOOT_RECORD_SLOTS[0].Index[Byte], Digest[Byte]);
  }
}

VOID ReadRtcTime(RtcTime *Time) {
  // In the order of the fields, one read each, through one loop: one body for the BCD
  // conversion of all four.
  constexpr UINT8 REGISTERS[] = {RTC_MONTH, RTC_DAY_OF_MONTH, RTC_HOURS, RTC_MINUTES};
  UINT8 Plain[sizeof(REGISTERS)];
  for (UINT32 Index = 0; Index < sizeof(REGISTERS); Index++) {
    Plain[Index] = RtcReadPlain(REGISTERS[Index]);
  }
  Time->Month = Plain[0];
  Time->Day = Plain[1];
  Time->Hour = Plain[2];
  Time->Minute = Plain[3];
}

// Byte 0: month. Byte 1: day in bits 7-3, hour bits 4-2 in bits 2-0. Byte 2: hour bits
// 1-0 in bits 7-6, minute in bits 5-0. Every sum is kept to 8 bits.
VOID WriteCurrentTime(const RtcTime *Time) {
  const UINT8 Packed[BOOT_RECORD_TIME_LENGTH] = {
      Time->Month,
      static_cast<UINT8>((Time->Day << 3) | ((Time->Hour >> 2) & 0x07)),
      static_cast<UINT8>((Time->Hour << 6) + Time->Minute),
  };
  for (UINT32 Byte = 0; Byte < BOOT_RECORD_TIME_LENGTH; Byte++) {
    CmosWrite(BOOT_RECORD_SLOTS[0].Index[BOOT_RECORD_TIME + Byte], Packed[Byte]);
  }
}

VOID ClearEntryScratch(VOID) {
  for (UINT32 Index = CMOS_ENTRY_SCRATCH_FIRST; Index <= CMOS_ENTRY_SCRATCH_LAST; Index++) {
    CmosWrite(static_cast<UINT8>(Index), 0);
  }
  CmosWrite(CMOS_ENTRY_SCRATCH_LOW_0, 0);
  CmosWrite(CMOS_ENTRY_SCRATCH_LOW_1, 0);
}
