// The debug message sink against a model of the boot record store: for a series of
// messages on a CMOS of any content and an RTC holding any bytes, the result, the text
// handed to the platform, the whole port trace (every index and data access, in order)
// and the upper bank afterwards.
//
// Input: 112 bytes for upper-bank indexes 0x90 to 0xFF, the four RTC registers (month,
// day, hours, minutes, raw), then messages: U8 kind (0 in eight: a NULL format), U32
// level, Blob text, logged as "%a" of the text.
#include <array>
#include <string>
#include <vector>

#include "recorder/debug_log.h"
#include "sim/machine.h"
#include "sim/rtc_cmos.h"
#include "tests/fuzz/support/fuzz_bytes.h"
#include "tests/fuzz/support/oracle.h"

namespace {

constexpr const char *HARNESS = "debug_log";
constexpr size_t MAX_TEXT = 320;
constexpr size_t KEPT = 254;  // characters of a message that the sink sees
constexpr uint8_t FIRST_STORE_INDEX = 0x90;
constexpr uint16_t RTC_INDEX = 0x70, RTC_DATA = 0x71, CMOS_INDEX = 0x72, CMOS_DATA = 0x73;
constexpr uint8_t RTC_REGISTERS[4] = {0x08, 0x07, 0x04, 0x02};  // month, day, hours, minutes

// The record slots, in record order (digest 0-4, sixth byte, time 0-2).
constexpr uint8_t SLOTS[4][9] = {
    {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xCF, 0xA5, 0xA6, 0xA7},
    {0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xDF, 0xAD, 0xAE, 0xAF},
    {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xEF, 0xB5, 0xB6, 0xB7},
    {0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xFF, 0xBD, 0xBE, 0xBF},
};

// The store as the model sees it: the bank and the accesses it expects.
struct Store {
  std::array<uint8_t, 256> Bank{};
  std::array<uint8_t, 128> Rtc{};
  std::vector<sim::Access> Trace;

  uint8_t Read(uint8_t Index) {
    Trace.push_back(sim::PortWrite(CMOS_INDEX, 1, Index));
    Trace.push_back(sim::PortRead(CMOS_DATA, 1, Bank[Index]));
    return Bank[Index];
  }
  void Write(uint8_t Index, uint8_t Value) {
    Trace.push_back(sim::PortWrite(CMOS_INDEX, 1, Index));
    Trace.push_back(sim::PortWrite(CMOS_DATA, 1, Value));
    Bank[Index] = Value;
  }
  uint8_t ReadRtc(uint8_t Register) {
    Trace.push_back(sim::PortWrite(RTC_INDEX, 1, Register));
    Trace.push_back(sim::PortRead(RTC_DATA, 1, Rtc[Register]));
    return Rtc[Register];
  }
  void ClearScratch() {
    for (unsigned I = 0xC0; I <= 0xCE; I++) Write(static_cast<uint8_t>(I), 0);
    Write(0x90, 0);
    Write(0x91, 0);
  }
  void Copy(unsigned From, unsigned To) {
    for (unsigned B = 0; B < 9; B++) Write(SLOTS[To][B], Read(SLOTS[From][B]));
  }
  void Archive() {
    if (Read(0x98) == 0) {
      Write(0x98, 0);
      Write(0x99, 0);
      for (unsigned I = 0xA0; I <= 0xA7; I++) Write(static_cast<uint8_t>(I), 0);
      Write(0xCF, 0);
      ClearScratch();
      Write(0x98, 1);
      return;
    }
    const uint8_t Count = Read(0x99);
    if (Count < 3) {
      Write(0x99, static_cast<uint8_t>(Count + 1));
      Copy(0, Count + 1u);
    } else {
      Copy(2, 1);
      Copy(3, 2);
      Copy(0, 3);
    }
  }
};

bool Letter(char Text, char Upper) { return Text == Upper || Text == Upper + ('a' - 'A'); }

bool HasMarker(const std::string &Text, const std::string &Marker) {
  for (size_t At = 0; At + Marker.size() <= Text.size(); At++) {
    bool Match = true;
    for (size_t I = 0; Match && I < Marker.size(); I++) {
      const char M = Marker[I];
      Match = (M >= 'A' && M <= 'Z') ? Letter(Text[At + I], M) : Text[At + I] == M;
    }
    if (Match) return true;
  }
  return false;
}

int Nibble(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return 0;  // the module's choice for a character that is no hex digit
}

// The first bracketed 36-character GUID text gives the digest; none gives zeros. Only
// characters before the closing bracket are read.
std::array<uint8_t, 5> Digest(const std::string &Text) {
  std::array<uint8_t, 5> D{};
  size_t Open = 0;
  while (Open + 37 < Text.size() && !(Text[Open] == '[' && Text[Open + 37] == ']')) Open++;
  if (Open + 37 >= Text.size()) return D;
  const size_t End = Open + 37;
  size_t At = Open + 1;
  for (unsigned Pair = 0; Pair < 16; Pair++) {
    const int High = At < End ? Nibble(Text[At]) : 0;
    const int Low = At + 1 < End ? Nibble(Text[At + 1]) : 0;
    const auto Byte = static_cast<uint8_t>(High * 16 + Low);
    At += 2;
    D[4] = static_cast<uint8_t>(D[4] + Byte);
    if (Pair < 4) D[Pair] = Byte;
    if (At < End && Text[At] == '-') At++;
  }
  return D;
}

uint8_t FromBcd(uint8_t V) { return static_cast<uint8_t>((V / 16) * 10 + V % 16); }

// The sink's whole effect on the model for one message.
bool Expect(Store &S, const std::string &Text) {
  if (!HasMarker(Text, ".ENTRY(")) return false;
  if (HasMarker(Text, "PEICORE.ENTRY(")) S.Archive();
  const std::array<uint8_t, 5> D = Digest(Text);
  for (unsigned I = 0; I < 5; I++) S.Write(static_cast<uint8_t>(0xA0 + I), D[I]);
  uint8_t T[4];
  for (unsigned I = 0; I < 4; I++) T[I] = FromBcd(S.ReadRtc(RTC_REGISTERS[I]));
  const uint8_t Month = T[0], Day = T[1], Hour = T[2], Minute = T[3];
  S.Write(0xA5, Month);
  S.Write(0xA6, static_cast<uint8_t>((Day * 8) | ((Hour / 4) & 7)));
  S.Write(0xA7, static_cast<uint8_t>(Hour * 64 + Minute));
  S.ClearScratch();
  return true;
}

std::string Show(const std::vector<sim::Access> &Trace) {
  std::string Out;
  char Item[32];
  for (const sim::Access &A : Trace) {
    std::snprintf(Item, sizeof(Item), "%s%X=%02X ", A.Kind == sim::AccessKind::Read ? "r" : "w",
                  A.Address, A.Value);
    Out += Item;
  }
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::Reader In(Data, Size);
  sim::Machine M;
  sim::ScopedMachine Installed(M);
  sim::RtcCmos &Rtc = sim::AddRtcCmos(M);
  Store Model;
  const fuzz::Bytes Bank = In.Take(256 - FIRST_STORE_INDEX);
  for (size_t I = 0; I < Bank.size(); I++) {
    Model.Bank[FIRST_STORE_INDEX + I] = Bank[I];
    Rtc.SetUpper(static_cast<uint8_t>(FIRST_STORE_INDEX + I), Bank[I]);
  }
  for (uint8_t Register : RTC_REGISTERS) {
    Model.Rtc[Register] = In.U8();
    Rtc.SetLower(Register, Model.Rtc[Register]);
  }
  for (unsigned Message = 0; !In.Empty() && Message < 16; Message++) {
    const uint8_t Kind = In.U8();
    const uint32_t Level = In.U32();
    fuzz::Bytes Raw = In.Blob(MAX_TEXT);
    M.ClearTrace();
    M.ClearMessages();
    Model.Trace.clear();
    if ((Kind & 7) == 0) {
      FUZZ_CHECK(HARNESS, DebugLog(Level, nullptr) == TRUE, "a NULL format answers TRUE");
      FUZZ_CHECK(HARNESS, M.Trace().empty() && M.Messages().empty(), "a NULL format touched a port");
      continue;
    }
    Raw.push_back(0);
    std::string Text(reinterpret_cast<const char *>(Raw.data()));
    const BOOLEAN Result = DebugLog(Level, "%a", Raw.data());
    if (Text.size() > KEPT) Text.resize(KEPT);
    const bool Recorded = Expect(Model, Text);
    const std::string Case = "text \"" + fuzz::Escaped(Text) + "\"";
    FUZZ_CHECK(HARNESS, (Result != FALSE) == Recorded, Case + ": result " + std::to_string(Result));
    FUZZ_CHECK(HARNESS, M.Messages().size() == 1 && M.Messages()[0] == Text,
               Case + ": the platform got another text");
    FUZZ_CHECK(HARNESS, M.Trace() == Model.Trace,
               Case + ":\n sink  " + Show(M.Trace()) + "\n model " + Show(Model.Trace));
    for (unsigned I = FIRST_STORE_INDEX; I < 256; I++) {
      FUZZ_CHECK(HARNESS, Rtc.Upper(static_cast<uint8_t>(I)) == Model.Bank[I],
                 Case + ": CMOS byte " + std::to_string(I) + " differs");
    }
  }
  return 0;
}
