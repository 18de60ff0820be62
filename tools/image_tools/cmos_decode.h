// The CMOS boot-record decoder: decodes the store DebugLog keeps in the upper CMOS bank
// (read from a dump by cmos_dump.h), with the slot layout the module itself uses.
// With an image it names the file behind each record: the digest of every FFS file
// name is computed as DebugLog computes it for an entry trace line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/image_tools/cmos_dump.h"
#include "tools/image_tools/inspect.h"

namespace image_tools {

struct RecordTime {
  uint8_t Month, Day, Hour, Minute;
  // The fields out of range: what an RTC register whose digits were not BCD leaves.
  std::vector<std::string> NotBcd;
};

struct DecodedRecord {
  int Slot;  // 0: the current record; 1 to 3: history
  std::array<uint8_t, 5> Digest;
  uint8_t SixthByte;
  std::array<uint8_t, 3> TimeBytes;
  RecordTime Time;
  bool Missing = false;  // a byte of the record is not in the dump
};

// What the store's bytes say of the store as a whole.
enum class StoreState {
  SetUp,     // the valid flag is not 0: the records below are the store's
  NotSetUp,  // flag 0: the next PEI core entry resets the store; its count means nothing yet
  Cleared,   // flag, count and every record byte 0: a cleared bank, or one never written
  Erased,    // flag, count and every record byte 0xFF: the battery lost, or the bank erased
  Unknown,   // the dump does not hold the flag
};

struct BootRecords {
  StoreState State = StoreState::Unknown;
  std::optional<uint8_t> Valid;
  std::optional<uint8_t> HistoryCount;
  DecodedRecord Current;               // its bytes, whatever the state
  std::vector<DecodedRecord> History;  // slots 1 to 3, oldest first once full; set up only
};

BootRecords DecodeBootRecords(const CmosBank &Bank);

// The digest DebugLog records for an entry line naming Guid in brackets.
std::array<uint8_t, 5> EntryDigestOf(const EFI_GUID &Guid);

// A file of the image whose name gives a digest.
struct NamedFile {
  EFI_GUID Name;
  size_t Volume;     // index in the inspection
  size_t FileIndex;  // in the volume, from 0
  std::string Where; // "file 3 of FV_MAIN" style
};

// Every file of the image whose name's digest is Digest (digests may collide).
std::vector<NamedFile> FilesWithDigest(const Inspection &I, const std::array<uint8_t, 5> &Digest,
                                       const std::vector<std::string> &VolumeNames);

}  // namespace image_tools
