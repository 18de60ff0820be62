#include "tools/image_tools/flash_part.h"

#include <algorithm>

#include "tools/image_tools/image_error.h"

namespace image_tools {

namespace {

constexpr uint32_t REGION_UNIT_SHIFT = 12;  // records count 4 KB units
constexpr uint32_t REGION_FIELD_MASK = 0x7FFF;
constexpr uint32_t REGION_LIMIT_SHIFT = 16;
constexpr uint32_t UNUSED_BASE = 0x7FFF;
constexpr uint32_t FRBA_SHIFT = 16;
constexpr uint32_t FRBA_MASK = 0xFF;
constexpr uint32_t FRBA_UNIT_SHIFT = 4;
constexpr uint32_t NR_SHIFT = 24;
constexpr uint32_t NR_MASK = 0x7;
constexpr uint32_t DESCRIPTOR_MAP_END = 0x20;  // signature and FLMAP0 to FLMAP2
constexpr uint32_t WINDOW = 16u << 20;

uint32_t Read32(const std::vector<uint8_t> &B, uint32_t At) {
  return B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (static_cast<uint32_t>(B[At + 3]) << 24);
}

std::string RecordName(uint32_t Index, uint32_t Record) {
  return "FLREG" + std::to_string(Index) + " (" + RegionName(Index) + ") at " + Hex(Record);
}

}  // namespace

std::string RegionName(uint32_t Index) {
  static const char *const NAMES[] = {"Flash Descriptor", "BIOS", "Intel ME", "GbE", "Platform Data",
                                      "Reserved", "Reserved", "Reserved", "EC"};
  return Index < std::size(NAMES) ? NAMES[Index] : "Reserved";
}

std::optional<FlashDescriptor> ReadDescriptor(const std::vector<uint8_t> &Part,
                                              std::vector<DescriptorProblem> &Problems) {
  if (Part.size() < DESCRIPTOR_MAP_END || Read32(Part, DESCRIPTOR_SIGNATURE_OFFSET) != DESCRIPTOR_SIGNATURE) {
    return std::nullopt;
  }
  FlashDescriptor D{};
  D.Flmap0 = Read32(Part, DESCRIPTOR_FLMAP0);
  D.RegionBase = ((D.Flmap0 >> FRBA_SHIFT) & FRBA_MASK) << FRBA_UNIT_SHIFT;
  D.RecordCount = ((D.Flmap0 >> NR_SHIFT) & NR_MASK) + 1;
  const uint64_t RecordsEnd = uint64_t{D.RegionBase} + 4ull * D.RecordCount;
  if (D.RegionBase < DESCRIPTOR_MAP_END || RecordsEnd > std::min<uint64_t>(DESCRIPTOR_SIZE, Part.size())) {
    Problems.push_back({DESCRIPTOR_FLMAP0, "flash map FLMAP0 " + Hex(D.Flmap0, 8) + " at " + Hex(DESCRIPTOR_FLMAP0) +
                                               ": " + std::to_string(D.RecordCount) + " region records at FRBA " +
                                               Hex(D.RegionBase) + " do not lie between the map and " +
                                               Hex(DESCRIPTOR_SIZE)});
    return D;
  }
  for (uint32_t N = 0; N < D.RecordCount; N++) {
    const uint32_t Record = D.RegionBase + 4 * N;
    const uint32_t Value = Read32(Part, Record);
    const uint32_t Base = Value & REGION_FIELD_MASK;
    const uint32_t Limit = (Value >> REGION_LIMIT_SHIFT) & REGION_FIELD_MASK;
    if (Base == UNUSED_BASE && Limit == 0) continue;
    FlashRegion R{N, Record, Base << REGION_UNIT_SHIFT, (Limit << REGION_UNIT_SHIFT) | 0xFFF, RegionName(N)};
    if (Limit < Base) {
      Problems.push_back({Record, RecordName(N, Record) + ": limit " + Hex(R.Limit) + " is below its base " + Hex(R.Base)});
      continue;
    }
    if (R.Limit >= Part.size()) {
      Problems.push_back({Record, RecordName(N, Record) + ": " + Hex(R.Base) + " to " + Hex(R.Limit) +
                                      " runs past the part's " + Hex(Part.size()) + " bytes"});
      continue;
    }
    for (const FlashRegion &Other : D.Regions) {
      if (R.Base <= Other.Limit && Other.Base <= R.Limit) {
        Problems.push_back({Record, RecordName(N, Record) + ": " + Hex(R.Base) + " to " + Hex(R.Limit) +
                                        " overlaps " + RecordName(Other.Index, Other.Record) + ", " +
                                        Hex(Other.Base) + " to " + Hex(Other.Limit)});
      }
    }
    D.Regions.push_back(R);
  }
  if (std::none_of(D.Regions.begin(), D.Regions.end(), [](const FlashRegion &R) { return R.Index == REGION_BIOS; }) &&
      Problems.empty()) {
    Problems.push_back({D.RegionBase + 4 * REGION_BIOS, "the descriptor gives no BIOS region (FLREG1)"});
  }
  return D;
}

void RequireFlashPartSize(uint64_t Size) {
  if (Size < MIN_FLASH_PART || Size > MAX_FLASH_PART || Size % FLASH_PART_STEP != 0) {
    throw InputError("a flash image is 64 KB to 128 MB in 64 KB steps; this one has " + Hex(Size) + " bytes");
  }
}

FlashPart ReadFlashPart(const std::vector<uint8_t> &Image) {
  RequireFlashPartSize(Image.size());
  FlashPart P{};
  P.Size = static_cast<uint32_t>(Image.size());
  std::vector<DescriptorProblem> Problems;
  P.Descriptor = ReadDescriptor(Image, Problems);
  if (!Problems.empty()) {
    throw InputError("flash descriptor malformed at " + Hex(Problems[0].Offset) + ": " + Problems[0].Text);
  }
  if (!P.Descriptor) {
    P.BiosBase = P.Size > WINDOW ? P.Size - WINDOW : 0;
    P.BiosLimit = P.Size - 1;
    return P;
  }
  const auto Bios = std::find_if(P.Descriptor->Regions.begin(), P.Descriptor->Regions.end(),
                                 [](const FlashRegion &R) { return R.Index == REGION_BIOS; });
  if (Bios->Limit != P.Size - 1) {
    throw InputError("the BIOS region ends at " + Hex(Bios->Limit) + ", not at the part's last byte " +
                     Hex(P.Size - 1) + ": the part is mapped with its last byte at 0xFFFFFFFF");
  }
  P.BiosBase = Bios->Base;
  P.BiosLimit = Bios->Limit;
  return P;
}

}  // namespace image_tools
