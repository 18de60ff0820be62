/*
 * Turns a CMOS dump into boot records and finds the firmware files whose names give a record's
 * digest. ReadCmosDump chooses between the text and the raw reader, and both fill a bank of
 * optional bytes, so a byte the dump lacks stays distinct from a zero. DecodeBootRecords then
 * picks each record's bytes out of that bank through the slot table. FilesWithDigest works
 * separately on an inspected image, hashing file names to compare with a digest. The functions
 * keep no state between calls.
 */
#include "tools/image_tools/cmos_decode.h"

#include <cctype>
#include <optional>
#include <sstream>

#include "format/format.h"
#include "pei/fv_types.h"
#include "recorder/boot_records.h"
#include "recorder/debug_log.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/pi_text.h"

namespace image_tools {

namespace {

constexpr size_t LOWER_BANK_SIZE = 128;
constexpr size_t RAW_UPPER_ONLY = 128;  // indexes 0x80 to 0xFF of the upper bank
constexpr size_t RAW_BOTH_BANKS = 256;  // lower bank, then the upper bank's 0x80 to 0xFF
constexpr uint8_t UPPER_RAW_FIRST = 0x80;
constexpr const char *EMU_CMOS_PREFIX = "EMU: cmos ";

bool IsText(const Bytes &Dump) {
  for (uint8_t C : Dump) {
    if (C != '\n' && C != '\r' && C != '\t' && (C < 0x20 || C > 0x7E)) return false;
  }
  return true;
}

// Entries 0x00 to 0x7F stay empty even for a 256-byte dump, whose first half belongs to the lower
// bank.
CmosBank ReadRaw(const Bytes &Dump) {
  CmosBank Bank{};
  size_t From = 0;
  if (Dump.size() == RAW_BOTH_BANKS) {
    From = LOWER_BANK_SIZE;
  } else if (Dump.size() != RAW_UPPER_ONLY) {
    throw InputError("a raw dump holds 128 bytes (the upper bank) or 256 (both banks), not " +
                     std::to_string(Dump.size()));
  }
  for (size_t I = 0; I < RAW_UPPER_ONLY; I++) Bank[UPPER_RAW_FIRST + I] = Dump[From + I];
  return Bank;
}

// Both digits are checked before std::stoul, which would otherwise accept a sign or stop quietly
// at the first bad character.
uint8_t HexByte(const std::string &Word, size_t Line) {
  if (Word.size() != 2 || !std::isxdigit(static_cast<unsigned char>(Word[0])) ||
      !std::isxdigit(static_cast<unsigned char>(Word[1]))) {
    throw InputError("line " + std::to_string(Line) + ": \"" + Word + "\" is not a hex byte");
  }
  return static_cast<uint8_t>(std::stoul(Word, nullptr, 16));
}

// Text: "EMU: cmos II: b b ..." lines (other lines of the console skipped), lines
// "II: b b ..." with their index, or bare hex bytes: 128 of the upper bank (0x80 on)
// or 256 of both banks, as in a raw dump.
CmosBank ReadText(const std::string &Text) {
  CmosBank Bank{};
  std::istringstream In(Text);
  std::string Line;
  size_t Number = 0;
  std::optional<size_t> Next;  // where bytes after an indexed line go
  std::vector<uint8_t> Bare;   // bytes before any index
  // A console log of the emulated machine: only its cmos lines hold bytes.
  const bool Console = Text.find("EMU: ") != std::string::npos;
  // Set by data bytes only, so a dump of nothing but indexes is refused.
  bool Any = false;
  while (std::getline(In, Line)) {
    // Counted before the console filter, so error messages give the line's place in the whole
    // dump.
    Number++;
    if (Console) {
      const size_t At = Line.find(EMU_CMOS_PREFIX);
      if (At == std::string::npos) continue;
      Line = Line.substr(At + std::string(EMU_CMOS_PREFIX).size());
    }
    std::istringstream Words(Line);
    std::string Word;
    for (bool First = true; Words >> Word; First = false) {
      // Only a line's first word can be an index. Next outlives the line, so a following line
      // without an index continues where this one stopped.
      if (First && Word.back() == ':') {
        Next = HexByte(Word.substr(0, Word.size() - 1), Number);
        continue;
      }
      const uint8_t Byte = HexByte(Word, Number);
      Any = true;
      if (!Next) {
        if (Bare.size() == RAW_BOTH_BANKS) {
          throw InputError("line " + std::to_string(Number) + ": more than 256 bytes without an index");
        }
        Bare.push_back(Byte);
        continue;
      }
      // An index is at most 0xFF, so only counting on gets here: after "F8:" eight bytes fill 0xF8
      // to 0xFF and a ninth throws.
      if (*Next >= UPPER_BANK_SIZE) {
        throw InputError("line " + std::to_string(Number) + ": more bytes than the bank holds (past 0xFF)");
      }
      Bank[(*Next)++] = Byte;
    }
  }
  if (!Any) throw InputError("the dump holds no CMOS bytes");
  if (!Bare.empty()) {
    if (Bare.size() != RAW_UPPER_ONLY && Bare.size() != RAW_BOTH_BANKS) {
      throw InputError(std::to_string(Bare.size()) +
                       " bytes without an index: 128 (the upper bank) or 256 (both banks) are expected");
    }
    // 128 bytes start at 0; 256 start at 128, past the lower bank.
    const size_t From = Bare.size() - RAW_UPPER_ONLY;
    for (size_t I = 0; I < RAW_UPPER_ONLY; I++) Bank[UPPER_RAW_FIRST + I] = Bare[From + I];
  }
  return Bank;
}

// Day, hour and minute are packed in 5, 5 and 6 bits over the last two bytes. For example, 0C FD
// FB gives month 12, day 31, hour (5 << 2) | 3 = 23 and minute 59. Values out of range are kept
// and only listed in NotBcd.
RecordTime DecodeTime(const std::array<uint8_t, 3> &T) {
  RecordTime Time{};
  Time.Month = T[0];
  Time.Day = static_cast<uint8_t>(T[1] >> 3);
  Time.Hour = static_cast<uint8_t>(((T[1] & 0x07) << 2) | (T[2] >> 6));
  Time.Minute = static_cast<uint8_t>(T[2] & 0x3F);
  if (Time.Month < 1 || Time.Month > 12) Time.NotBcd.push_back("month");
  if (Time.Day < 1 || Time.Day > 31) Time.NotBcd.push_back("day");
  if (Time.Hour > 23) Time.NotBcd.push_back("hour");
  if (Time.Minute > 59) Time.NotBcd.push_back("minute");
  return Time;
}

DecodedRecord Record(const CmosBank &Bank, int Slot) {
  DecodedRecord R{};
  R.Slot = Slot;
  uint8_t Bytes[BOOT_RECORD_LENGTH] = {};
  for (UINT32 I = 0; I < BOOT_RECORD_LENGTH; I++) {
    const std::optional<uint8_t> B = Bank[BOOT_RECORD_SLOTS[Slot].Index[I]];
    // A missing byte is decoded as 0, so Missing must be checked before the digest or time is
    // used.
    if (!B) R.Missing = true;
    Bytes[I] = B.value_or(0);
  }
  // Digest and TimeBytes have fixed sizes of 5 and 3, which the two length constants must not
  // exceed.
  for (UINT32 I = 0; I < BOOT_RECORD_DIGEST_LENGTH; I++) R.Digest[I] = Bytes[I];
  R.SixthByte = Bytes[BOOT_RECORD_SIXTH_BYTE];
  for (UINT32 I = 0; I < BOOT_RECORD_TIME_LENGTH; I++) R.TimeBytes[I] = Bytes[BOOT_RECORD_TIME + I];
  R.Time = DecodeTime(R.TimeBytes);
  return R;
}

}  // namespace

CmosBank ReadCmosDump(const Bytes &Dump) {
  if (Dump.empty()) throw InputError("the dump is empty");
  // Text of any other size cannot be raw, so its parse errors go to the caller.
  if (IsText(Dump) && Dump.size() != RAW_UPPER_ONLY && Dump.size() != RAW_BOTH_BANKS) {
    return ReadText(std::string(Dump.begin(), Dump.end()));
  }
  // 128 or 256 bytes that happen to be printable are still taken as text when they
  // parse as hex; a raw bank full of printable bytes otherwise.
  if (IsText(Dump)) {
    // Without an index this always fails: 128 characters hold at most 43 separated hex bytes and
    // 256 at most 85, never a full bank.
    try {
      return ReadText(std::string(Dump.begin(), Dump.end()));
    } catch (const InputError &) {
    }
  }
  return ReadRaw(Dump);
}

BootRecords DecodeBootRecords(const CmosBank &Bank) {
  BootRecords R;
  // Valid is passed on without being tested; the records are decoded whatever it holds.
  R.Valid = Bank[CMOS_BOOT_RECORDS_VALID];
  R.HistoryCount = Bank[CMOS_HISTORY_COUNT];
  R.Current = Record(Bank, 0);
  // A count above 3 is a full history, as the store treats it.
  const unsigned Count = std::min<unsigned>(R.HistoryCount.value_or(0), BOOT_RECORD_HISTORY_SLOTS);
  // Without a count byte in the dump the count is 0 and History stays empty.
  for (unsigned Slot = 1; Slot <= Count; Slot++) R.History.push_back(Record(Bank, static_cast<int>(Slot)));
  return R;
}

std::array<uint8_t, 5> EntryDigestOf(const EFI_GUID &Guid) {
  CHAR8 Text[64];
  // The brackets are part of the digested text, so hashing the bare GUID would not match.
  const UINT32 Length = FormatMessage(Text, sizeof(Text), 0, "[%g]", &Guid);
  UINT8 Digest[BOOT_RECORD_DIGEST_LENGTH] = {};
  DigestGuidText(Text, Length, Digest);
  std::array<uint8_t, 5> Out;
  for (size_t I = 0; I < Out.size(); I++) Out[I] = Digest[I];
  return Out;
}

std::vector<NamedFile> FilesWithDigest(const Inspection &I, const std::array<uint8_t, 5> &Digest,
                                       const std::vector<std::string> &VolumeNames) {
  std::vector<NamedFile> Out;
  for (size_t V = 0; V < I.Volumes.size(); V++) {
    for (size_t F = 0; F < I.Volumes[V].Files.size(); F++) {
      const FileInfo &File = I.Volumes[V].Files[F];
      if (File.Type == EFI_FV_FILETYPE_FFS_PAD || EntryDigestOf(File.Name) != Digest) continue;
      const std::string Volume = V < VolumeNames.size() && !VolumeNames[V].empty()
                                     ? VolumeNames[V]
                                     : "the volume at " + Hex(I.AddressOf(I.Volumes[V].Offset));
      // The index stays zero-based while the text counts from 1: F = 2 reads "file 3 of".
      Out.push_back({File.Name, V, F, "file " + std::to_string(F + 1) + " of " + Volume});
    }
  }
  return Out;
}

}  // namespace image_tools
