#include "tools/image_tools/cmos_decode.h"

#include <algorithm>

#include "format/format.h"
#include "pei/fv_types.h"
#include "recorder/boot_records.h"
#include "recorder/debug_log.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/pi_text.h"

namespace image_tools {

namespace {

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

// The flag, the count and every record byte all hold Value.
bool StoreBytesAll(const CmosBank &Bank, uint8_t Value) {
  if (Bank[CMOS_BOOT_RECORDS_VALID] != Value || Bank[CMOS_HISTORY_COUNT] != Value) return false;
  for (const BootRecord &Slot : BOOT_RECORD_SLOTS) {
    for (UINT8 Index : Slot.Index) {
      if (Bank[Index] != Value) return false;
    }
  }
  return true;
}

StoreState StateOf(const CmosBank &Bank) {
  if (!Bank[CMOS_BOOT_RECORDS_VALID]) return StoreState::Unknown;
  if (StoreBytesAll(Bank, 0x00)) return StoreState::Cleared;
  if (StoreBytesAll(Bank, 0xFF)) return StoreState::Erased;
  return *Bank[CMOS_BOOT_RECORDS_VALID] == 0 ? StoreState::NotSetUp : StoreState::SetUp;
}

}  // namespace

BootRecords DecodeBootRecords(const CmosBank &Bank) {
  BootRecords R;
  R.State = StateOf(Bank);
  R.Valid = Bank[CMOS_BOOT_RECORDS_VALID];
  R.HistoryCount = Bank[CMOS_HISTORY_COUNT];
  R.Current = Record(Bank, 0);
  // Only a store that is set up keeps a history; a count above 3 is a full one, as the
  // store treats it.
  if (R.State != StoreState::SetUp) return R;
  const unsigned Count = std::min<unsigned>(R.HistoryCount.value_or(0), BOOT_RECORD_HISTORY_SLOTS);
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
