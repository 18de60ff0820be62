// What the tools take for a flash image, the same rule in every command: a part of
// 64 KB to 128 MB in 64 KB steps, either a bare BIOS region or a whole SPI part that
// starts with an Intel flash descriptor. A whole part's descriptor gives its regions;
// the BIOS region must end the part, which is mapped so that its last byte is at
// 0xFFFFFFFF, and the SPI controller's FREG1 holds the BIOS region's base.
//
//   const image_tools::FlashPart Part = image_tools::ReadFlashPart(Bytes);  // throws InputError
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace image_tools {

constexpr uint32_t MIN_FLASH_PART = 64u << 10;
constexpr uint32_t MAX_FLASH_PART = 128u << 20;  // the SPI linear address has 27 bits
constexpr uint32_t FLASH_PART_STEP = 64u << 10;  // the flash part maps in 64 KB steps

// Descriptor: the signature at byte 0x10, the flash map FLMAP0 after it (region base
// FRBA in bits 16 to 23, in 16-byte units; NR, the number of region records minus one,
// in bits 24 to 26), and at FRBA one record FLREGn per region: base in bits 0 to 14 and
// limit in bits 16 to 30, both in 4 KB units. A record with base 0x7FFF and limit 0 marks
// a region the part does not use.
constexpr uint32_t DESCRIPTOR_SIGNATURE_OFFSET = 0x10;
constexpr uint32_t DESCRIPTOR_SIGNATURE = 0x0FF0A55A;
constexpr uint32_t DESCRIPTOR_FLMAP0 = 0x14;
constexpr uint32_t DESCRIPTOR_SIZE = 0x1000;  // the descriptor region's least extent
constexpr uint32_t REGION_BIOS = 1;

struct FlashRegion {
  uint32_t Index;      // n of FLREGn
  uint32_t Record;     // offset of the record in the part
  uint32_t Base;       // flash linear address
  uint32_t Limit;      // its last byte
  std::string Name;
  uint32_t Size() const { return Limit - Base + 1; }
};

struct FlashDescriptor {
  uint32_t Flmap0;
  uint32_t RegionBase;   // FRBA as an offset in the part
  uint32_t RecordCount;  // NR + 1
  std::vector<FlashRegion> Regions;  // the used ones, in record order
};

struct DescriptorProblem {
  uint32_t Offset;
  std::string Text;
};

// The name of region n, as Intel's descriptor tools call it.
std::string RegionName(uint32_t Index);

// The descriptor of a whole part, none for a bare BIOS image (no signature at 0x10).
// Problems names what is malformed with its offset; the regions are those it could read.
std::optional<FlashDescriptor> ReadDescriptor(const std::vector<uint8_t> &Part,
                                              std::vector<DescriptorProblem> &Problems);

struct FlashPart {
  uint32_t Size;
  std::optional<FlashDescriptor> Descriptor;
  uint32_t BiosBase;   // linear: the descriptor's BIOS region; bare, the start of the top 16 MB
  uint32_t BiosLimit;  // linear, its last byte
};

// Throws InputError unless Image is a flash image: its size, and for a whole part a sound
// descriptor whose BIOS region ends the part.
FlashPart ReadFlashPart(const std::vector<uint8_t> &Image);
// The size rule alone, for a file of Size bytes; throws InputError.
void RequireFlashPartSize(uint64_t Size);

}  // namespace image_tools
