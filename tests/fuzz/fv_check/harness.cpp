// The volume check over any flash contents and SPI controller answers: FV_NETWORK and
// the marked areas of a ROM area list, each in the memory-mapped window, outside the
// flash part, or below the window through the controller (with any BIOS region base,
// memory space on or off, slow cycles, another user's cycle in flight, or cycle errors).
// A model reads the same bytes the way the hardware gives them and says the verdict and
// the message; the controller's memory space must be left as it was found.
//
// Input: U8 controller set-up, U16 BIOS region (4 KB units), U8 busy reads, U8 held
// reads, U8 PCD selector, the FV_NETWORK volume, U8 area count, the areas; a volume is
// U8 kind, U32 value, U8 marks (bit 0: "_FVH" written, bit 3: marked), then U8 pokes
// and per poke U16 offset, U8 value.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fv_integrity/fv_check.h"
#include "fv_integrity/rom_area_list.h"
#include "sim/flash.h"
#include "sim/spi_controller.h"
#include "tests/fuzz/support/fuzz_bytes.h"
#include "tests/fuzz/support/oracle.h"
#include "tools/workbench/workbench.h"

namespace {

constexpr const char *HARNESS = "fv_check";
constexpr uint32_t PART_SIZE = 0x20000;
constexpr uint32_t PART_BASE = 0xFFFE0000;
constexpr uint32_t WINDOW = 0xFF000000;
constexpr uint32_t HIGHEST_BASE = 0xFFFFFFD4;
constexpr uint32_t SPI_BIAS = 0x1000028;
constexpr uint32_t LINEAR_MASK = 0x7FFFFFF;
constexpr uint32_t SIGNATURE = 0x4856465F;  // "_FVH"
constexpr uint32_t BARS[] = {0xFE010000, 0xFE020000, 0xFED40000};

struct Volume {
  uint32_t Base;
  bool Marked;
};

struct Flash {
  std::vector<uint8_t> Bytes = std::vector<uint8_t>(PART_SIZE, 0xFF);
  uint32_t BiosBase = 0;
  bool CycleError = false;

  // Linear address of byte I of the Signature field of a volume below the window.
  uint32_t SpiLinear(uint32_t Base, uint32_t I) const { return (BiosBase + Base + SPI_BIAS + I) & LINEAR_MASK; }

  void WriteSignature(uint32_t Base) {
    for (uint32_t I = 0; I < 4; I++) {
      const uint8_t Byte = static_cast<uint8_t>(SIGNATURE >> (8 * I));
      if (Base > HIGHEST_BASE) return;
      const uint32_t At = Base >= WINDOW ? Base + 40 + I - PART_BASE : SpiLinear(Base, I);
      if (Base >= WINDOW ? Base + 40 >= PART_BASE : At < PART_SIZE) Bytes[At] = Byte;
    }
  }

  // The verdict of the hardware: what a read of the Signature field gives, if it can.
  bool Valid(uint32_t Base) const {
    if (Base > HIGHEST_BASE) return false;
    uint32_t Value = 0;
    if (Base >= WINDOW) {
      if (Base + 40 < PART_BASE) return false;  // nothing mapped there: all ones
      for (uint32_t I = 0; I < 4; I++) Value |= uint32_t(Bytes[Base + 40 + I - PART_BASE]) << (8 * I);
      return Value == SIGNATURE;
    }
    // Read cycles stop at 256-byte boundaries; a cycle that errors fails the read.
    const uint32_t Linear = BiosBase + Base + SPI_BIAS;
    const uint32_t First = std::min<uint32_t>(4, 0x100 - (Linear & 0xFF));
    for (uint32_t Start = 0; Start < 4;) {
      const uint32_t Count = Start == 0 ? First : 4 - First;
      const uint32_t Address = (Linear + Start) & LINEAR_MASK;
      if (CycleError || Address + Count > PART_SIZE) return false;
      Start += Count;
    }
    for (uint32_t I = 0; I < 4; I++) Value |= uint32_t(Bytes[SpiLinear(Base, I)]) << (8 * I);
    return Value == SIGNATURE;
  }
};

uint32_t PickBase(fuzz::Reader &In, const Flash &F) {
  const uint8_t Kind = In.U8();
  const uint32_t Raw = In.U32();
  switch (Kind % 4) {
    case 0: return PART_BASE + (Raw % (PART_SIZE - 44));  // in the part
    case 1: return (WINDOW + Raw % (PART_BASE - WINDOW)) & ~3u;  // mapped to nothing
    case 2: {  // below the window, through the controller onto the part
      const uint32_t Base = (Raw % PART_SIZE) - F.BiosBase - SPI_BIAS;
      return Base < WINDOW ? Base : Base & ~3u;
    }
    default: return Raw >= WINDOW ? Raw & ~3u : Raw;
  }
}

Volume ReadVolume(fuzz::Reader &In, Flash &F) {
  const uint32_t Base = PickBase(In, F);
  const uint8_t Marks = In.U8();
  if ((Marks & 1) != 0) F.WriteSignature(Base);
  return {Base, (Marks & ROM_AREA_VALIDATE_FV) != 0};
}

std::string Hex(uint32_t V) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), "%8X", V);
  return Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::Reader In(Data, Size);
  const uint8_t Setup = In.U8();
  Flash F;
  F.BiosBase = (In.U16() % (PART_SIZE >> 12)) << 12;
  F.CycleError = (Setup & 0xE0) == 0xE0;
  const uint8_t BusyReads = In.U8(), HeldReads = In.U8();
  const uint8_t PcdSelector = In.U8();
  const Volume Network = ReadVolume(In, F);
  std::vector<Volume> Areas;
  const unsigned Count = In.U8() % 6;
  for (unsigned I = 0; I < Count; I++) Areas.push_back(ReadVolume(In, F));
  for (unsigned Pokes = In.U8() % 8, I = 0; I < Pokes; I++) {
    const uint16_t At = In.U16();
    F.Bytes[(PART_SIZE - 0x10000) + At] = In.U8();
  }

  bench::Workbench Bench;
  sim::Flash &Part = sim::InstallFlash(Bench.Machine(), F.Bytes);
  sim::SpiController &Spi = sim::InstallSpiController(Bench.Machine(), Part);
  Spi.SetBiosRegion(F.BiosBase, PART_SIZE - 1);
  const bool Enabled = (Setup & 1) != 0;
  Spi.Program(BARS[(Setup >> 1) % 3], Enabled);
  Spi.SetBusyReads(BusyReads % 16);
  if ((Setup & 8) != 0) Spi.HoldBusy(HeldReads);
  if (F.CycleError) Spi.SetFault(sim::SpiFault::CycleError);
  const bool Pcd = (PcdSelector & 7) != 7;
  if (Pcd) {
    Bench.SetPcd32(FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN, Network.Base);
  } else {
    Bench.OmitPcdPpi();
  }
  // The list as the module builds it: one 48-byte slot per area.
  std::vector<uint8_t> List(16 + 48 * Areas.size(), 0);
  List[4] = 40;
  List[8] = 48;
  for (size_t I = 0; I < Areas.size(); I++) {
    uint8_t *Slot = &List[16 + 48 * I];
    const uint32_t Link = static_cast<uint32_t>(40 + 48 * I);
    std::memcpy(Slot, &Link, 4);
    std::memcpy(Slot + 8 + 16, &Areas[I].Base, 4);
    Slot[8 + 36] = Areas[I].Marked ? 0x08 | (Setup & 0x10) : (Setup & 0x17);
  }
  if (!Areas.empty()) Bench.AddGuidHob(ROM_AREA_LIST_HOB_GUID, List);

  const BOOLEAN Corrupt = IsFvCorrupted(Bench.PeiServices());

  std::string Expected;
  if (Pcd && !F.Valid(Network.Base)) {
    Expected = "[IsFvCorrupted] FV_NETWORK corrupt detected!!\r\n";
  } else {
    for (const Volume &A : Areas) {
      if (A.Marked && !F.Valid(A.Base)) {
        Expected = "[IsFvCorrupted] FV-0x" + Hex(A.Base) + " corrupt detected!!\r\n";
        break;
      }
    }
  }
  const std::vector<std::string> &Said = Bench.Machine().Messages();
  const std::string Case = "FV_NETWORK " + Hex(Network.Base) + ", " + std::to_string(Areas.size()) +
                           " areas, BIOS base " + Hex(F.BiosBase);
  FUZZ_CHECK(HARNESS, (Corrupt != FALSE) == !Expected.empty(), Case + ": verdict " + std::to_string(Corrupt) +
                                                                   ", model expects \"" + Expected + "\"");
  FUZZ_CHECK(HARNESS, Expected.empty() ? Said.empty() : Said == std::vector<std::string>{Expected},
             Case + ": message " + (Said.empty() ? std::string("none") : fuzz::Escaped(Said[0])));
  FUZZ_CHECK(HARNESS, Spi.IsMapped() == Enabled, Case + ": memory space not left as found");
  return 0;
}
