// Whole SPI parts for the tests: an Intel flash descriptor at byte 0 (signature at 0x10,
// the flash map, a region record per region in 4 KB units, the component, master and
// strap sections erased), then the regions, the BIOS image at the BIOS region's base.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/flash_image/flash_image.h"
#include "tools/flash_image/rom_layout.h"
#include "tools/image_tools/flash_part.h"

namespace descriptor_image {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t FCBA = 0x30;  // component section
constexpr uint32_t FRBA = 0x40;  // region records
constexpr uint32_t FMBA = 0x80;  // masters
constexpr uint32_t FPSBA = 0x100;  // PCH straps
constexpr uint32_t FLUMAP1 = 0xEFC;
constexpr uint32_t UNUSED_RECORD = 0x00007FFF;

struct Region {
  uint32_t Index;
  uint32_t Base;   // flash linear address, 4 KB aligned
  uint32_t Limit;  // last byte
};

inline void Put32(Bytes &B, uint32_t At, uint32_t Value) { std::memcpy(&B[At], &Value, 4); }

inline uint32_t Record(const Region &R) { return (R.Base >> 12) | ((R.Limit >> 12) << 16); }

// Count records at FRBA; those no region names are marked unused. Bios, when given,
// ends the BIOS region.
inline Bytes WholePart(uint32_t Size, const std::vector<Region> &Regions, uint32_t Count, const Bytes &Bios = {}) {
  Bytes Part(Size, 0xFF);
  Put32(Part, image_tools::DESCRIPTOR_SIGNATURE_OFFSET, image_tools::DESCRIPTOR_SIGNATURE);
  Put32(Part, image_tools::DESCRIPTOR_FLMAP0, (FCBA >> 4) | ((FRBA >> 4) << 16) | ((Count - 1) << 24));
  Put32(Part, image_tools::DESCRIPTOR_FLMAP0 + 4, (FMBA >> 4) | (2 << 8) | ((FPSBA >> 4) << 16));
  Put32(Part, image_tools::DESCRIPTOR_FLMAP0 + 8, 0);
  Put32(Part, FLUMAP1, 0);  // no VSCC table
  for (uint32_t N = 0; N < 8; N++) Put32(Part, FRBA + 4 * N, UNUSED_RECORD);
  for (const Region &R : Regions) {
    Put32(Part, FRBA + 4 * R.Index, Record(R));
    if (R.Index == image_tools::REGION_BIOS && !Bios.empty()) {
      std::memcpy(&Part[R.Limit + 1 - Bios.size()], Bios.data(), Bios.size());
    }
  }
  return Part;
}

// A BIOS image of Size bytes: the boot volume at its top with a ROM layout file that
// marks the volume below it.
inline Bytes BiosImage(uint32_t Size) {
  const uint32_t Top = static_cast<uint32_t>(0x100000000ull - Size);
  flash_image::RomLayout Layout;
  Layout.Areas = {flash_image::MakeRomArea(Top + Size - 0x40000, ROM_AREA_VALIDATE_FV)};
  flash_image::Volume Boot{.Length = 0x20000};
  Boot.Files.push_back(flash_image::RomLayoutFile(Layout));
  flash_image::Image Bios(Size);
  Bios.AddVolume(Size - 0x40000, flash_image::Volume{.Length = 0x20000});
  Bios.AddVolume(Size - 0x20000, Boot);
  return Bios.Data();
}

struct Part {
  const char *Name;
  uint32_t Size;
  uint32_t Count;  // region records
  std::vector<Region> Regions;
};

// The parts the tests use, 8, 16 and 32 MB, each BIOS region ending its part.
inline const Part PARTS[] = {
    {"8 MB", 8u << 20, 3, {{0, 0, 0xFFF}, {2, 0x1000, 0x3FFFFF}, {1, 0x400000, 0x7FFFFF}}},
    {"16 MB", 16u << 20, 5, {{0, 0, 0xFFF}, {3, 0x1000, 0x2FFF}, {2, 0x3000, 0x6FFFFF}, {4, 0x700000, 0xEFFFFF},
                             {1, 0xF00000, 0xFFFFFF}}},
    {"32 MB", 32u << 20, 5, {{0, 0, 0xFFF}, {3, 0x1000, 0x2FFF}, {2, 0x3000, 0xFFFFFF}, {4, 0x1000000, 0x10FFFFF},
                             {1, 0x1100000, 0x1FFFFFF}}},
};

inline Bytes Build(const Part &P) {
  const Region &Bios = *std::find_if(P.Regions.begin(), P.Regions.end(), [](const Region &R) { return R.Index == 1; });
  return WholePart(P.Size, P.Regions, P.Count, BiosImage(Bios.Limit - Bios.Base + 1));
}

}  // namespace descriptor_image
