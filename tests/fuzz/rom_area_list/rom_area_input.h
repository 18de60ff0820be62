// How the ROM area list harness reads a layout table, shared with its seeds.
#pragma once

#include "tests/fuzz/support/fuzz_bytes.h"

namespace rom_area_input {

struct Table {
  uint32_t Signature, LayoutInfo, EntrySize, EntryCount;
  uint8_t Faults;     // bit 0: no boot volume; 1: no file; 2: CreateHob fails
  fuzz::Bytes Bytes;  // the table as it lies in the file: header, then the records
};

// Mostly "ROML", counts that fit a small file and strides around 40; sometimes
// anything, or the largest counts the list can hold.
inline Table ReadTable(fuzz::Reader &In) {
  Table T;
  const uint8_t Selector = In.U8();
  const uint32_t Raw = In.U32();
  T.Signature = Selector < 250 ? 0x4C4D4F52 : Raw;
  T.LayoutInfo = In.U32();
  const uint8_t Size = In.U8();
  T.EntrySize = Size < 240 ? Size % 48 : 0xFFFFFFF0u | Size;
  const uint16_t Count = In.U16();
  T.EntryCount = Count < 0xF000 ? Count % 48 : Count % 1400;
  const uint8_t Faults = In.U8();
  T.Faults = Faults < 224 ? 0 : Faults & 7;
  fuzz::Writer W;
  W.U32(T.Signature).U32(T.LayoutInfo).U32(T.EntrySize).U32(T.EntryCount);
  fuzz::Bytes Records = In.Blob(0xC000);
  // Short inputs still make whole tables: records repeat the bytes given.
  const uint64_t Wanted = uint64_t(T.EntryCount) * (T.EntrySize <= 40 ? T.EntrySize : 0);
  const uint8_t Cut = In.U8();
  if (!Records.empty() && Wanted > Records.size() && Cut < 200) {
    const size_t Given = Records.size();
    for (size_t I = Given; I < Wanted; I++) Records.push_back(Records[I % Given]);
  }
  W.Put(Records);
  T.Bytes = W.Data();
  return T;
}

}  // namespace rom_area_input
