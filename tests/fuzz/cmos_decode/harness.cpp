// The CMOS boot-record decoder. Any dump (raw bytes of any length, hex text, the
// emulated image's lines) is read or refused with InputError, nothing else. A raw
// upper bank is decoded as the store lays it out: flag, count, and each record's
// digest, sixth byte and time bytes from its slot. And a bank the module itself wrote,
// through DebugLog entry lines on the machine model's RTC and CMOS, decodes to the
// digest of the last module's GUID and the RTC's time.
//
// Input: U8 mode. 0: Blob dump. 1: 256 raw bytes. 2: 112 bytes of initial upper bank,
// then entries: U8 kind (bit 0: PEI core), 16 GUID bytes, U8 month, day, hour, minute.
#include <cstdio>
#include <cstring>

#include "recorder/debug_log.h"
#include "sim/machine.h"
#include "sim/rtc_cmos.h"
#include "tests/fuzz/support/fuzz_bytes.h"
#include "tests/fuzz/support/oracle.h"
#include "tools/image_tools/cmos_decode.h"
#include "tools/image_tools/image_error.h"

namespace {

constexpr const char *HARNESS = "cmos_decode";
// The store's slots, in record order (digest 0-4, sixth byte, time 0-2).
constexpr uint8_t SLOTS[4][9] = {
    {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xCF, 0xA5, 0xA6, 0xA7},
    {0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xDF, 0xAD, 0xAE, 0xAF},
    {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xEF, 0xB5, 0xB6, 0xB7},
    {0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xFF, 0xBD, 0xBE, 0xBF},
};

void CheckRecord(const image_tools::DecodedRecord &R, const fuzz::Bytes &Bank) {
  const uint8_t *S = SLOTS[R.Slot];
  bool Same = !R.Missing && R.SixthByte == Bank[S[5]];
  for (int I = 0; I < 5; I++) Same = Same && R.Digest[I] == Bank[S[I]];
  for (int I = 0; I < 3; I++) Same = Same && R.TimeBytes[I] == Bank[S[6 + I]];
  FUZZ_CHECK(HARNESS, Same, "record of slot " + std::to_string(R.Slot) + " is not its bytes");
  const uint8_t T1 = Bank[S[7]], T2 = Bank[S[8]];
  FUZZ_CHECK(HARNESS, R.Time.Month == Bank[S[6]] && R.Time.Day == (T1 >> 3) &&
                          R.Time.Hour == (((T1 & 7) << 2) | (T2 >> 6)) && R.Time.Minute == (T2 & 0x3F),
             "time of slot " + std::to_string(R.Slot));
}

void CheckLayout(const image_tools::BootRecords &R, const fuzz::Bytes &Bank) {
  FUZZ_CHECK(HARNESS, R.Valid == Bank[0x98] && R.HistoryCount == Bank[0x99], "flag or count");
  FUZZ_CHECK(HARNESS, R.Current.Slot == 0, "the current record's slot");
  CheckRecord(R.Current, Bank);
  bool Erased = true, Cleared = true;
  for (int I : {0x98, 0x99}) Erased = Erased && Bank[I] == 0xFF, Cleared = Cleared && Bank[I] == 0;
  for (const uint8_t *Slot : SLOTS) {
    for (int I = 0; I < 9; I++) Erased = Erased && Bank[Slot[I]] == 0xFF, Cleared = Cleared && Bank[Slot[I]] == 0;
  }
  const bool SetUp = Bank[0x98] != 0 && !Erased;
  FUZZ_CHECK(HARNESS, R.History.size() == (SetUp ? std::min<size_t>(Bank[0x99], 3) : 0), "history size");
  const image_tools::StoreState State = Erased    ? image_tools::StoreState::Erased
                                        : Cleared ? image_tools::StoreState::Cleared
                                        : SetUp   ? image_tools::StoreState::SetUp
                                                  : image_tools::StoreState::NotSetUp;
  FUZZ_CHECK(HARNESS, R.State == State, "store state");
  for (const image_tools::DecodedRecord &H : R.History) CheckRecord(H, Bank);
}

uint8_t Bcd(unsigned V) { return static_cast<uint8_t>((V / 10) * 16 + V % 10); }

void RoundTrip(fuzz::Reader &In) {
  sim::Machine M;
  sim::ScopedMachine Installed(M);
  sim::RtcCmos &Rtc = sim::AddRtcCmos(M);
  const fuzz::Bytes Initial = In.Take(0x70);
  for (size_t I = 0; I < Initial.size(); I++) Rtc.SetUpper(static_cast<uint8_t>(0x90 + I), Initial[I]);
  bool Entered = false;
  EFI_GUID Last{};
  unsigned Month = 0, Day = 0, Hour = 0, Minute = 0;
  for (unsigned Entry = 0; Entry < 6 && !In.Empty(); Entry++) {
    const uint8_t Kind = In.U8();
    fuzz::Bytes Guid = In.Take(16);
    Guid.resize(16, 0);
    std::memcpy(&Last, Guid.data(), 16);
    Month = 1 + In.U8() % 12, Day = 1 + In.U8() % 31, Hour = In.U8() % 24, Minute = In.U8() % 60;
    Rtc.SetLower(0x08, Bcd(Month));
    Rtc.SetLower(0x07, Bcd(Day));
    Rtc.SetLower(0x04, Bcd(Hour));
    Rtc.SetLower(0x02, Bcd(Minute));
    DebugLog(LOG_INFO, "%a.Entry([%g])\n", (Kind & 1) != 0 ? "PeiCore" : "PlatformPei", &Last);
    Entered = true;
  }
  fuzz::Bytes Bank(256);
  for (unsigned I = 0; I < 256; I++) Bank[I] = Rtc.Upper(static_cast<uint8_t>(I));
  const image_tools::BootRecords R = image_tools::DecodeBootRecords(image_tools::ReadCmosDump(Bank).Bank);
  CheckLayout(R, Bank);
  if (!Entered) return;
  FUZZ_CHECK(HARNESS, R.Current.Digest == image_tools::EntryDigestOf(Last), "digest of the last entry");
  FUZZ_CHECK(HARNESS, R.Current.Time.Month == Month && R.Current.Time.Day == Day && R.Current.Time.Hour == Hour &&
                          R.Current.Time.Minute == Minute && R.Current.Time.NotBcd.empty(),
             "time of the last entry");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::Reader In(Data, Size);
  const uint8_t Mode = In.U8() % 3;
  if (Mode == 2) {
    RoundTrip(In);
    return 0;
  }
  fuzz::Bytes Dump = Mode == 1 ? In.Take(256) : In.Blob(0x1000);
  // A raw bank: index 0 (outside the store) holds a byte no text has, since 256
  // printable bytes that parse as hex are read as a text dump.
  if (Mode == 1) Dump.resize(256, 0), Dump[0] = 0;
  image_tools::CmosBank Bank;
  try {
    Bank = image_tools::ReadCmosDump(Dump).Bank;
  } catch (const image_tools::InputError &) {
    FUZZ_CHECK(HARNESS, Mode == 0, "a raw upper bank was refused");
    return 0;
  }
  const image_tools::BootRecords R = image_tools::DecodeBootRecords(Bank);
  if (Mode == 1) CheckLayout(R, Dump);
  return 0;
}
