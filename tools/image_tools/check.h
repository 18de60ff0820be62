// The module's volume check run on a flash image as a board would run it: the image is
// the whole flash part ending at 4 GB, its top 16 MB memory-mapped, all of it readable
// through the SPI controller model with the given BIOS region base; the stand-in
// Foundation holds the image's volumes (the boot firmware volume first) and serves the
// FV_NETWORK PCD. The answer is the module's own: IsFvCorrupted is called, and what it
// read is taken from what the flash part and the SPI controller logged.
//
//   image_tools::CheckResult R = image_tools::RunCheck(Bytes, {.FvNetwork = 0xFFF00000});
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fv_integrity/rom_area_list.h"
#include "tools/image_tools/inspect.h"

namespace image_tools {

struct CheckOptions {
  uint32_t FvNetwork = 0;             // the PCD's value: FV_NETWORK's header address
  std::optional<uint32_t> BiosBase{};   // flash linear address; default: the top 16 MB
  std::optional<uint32_t> BootVolume{}; // address; default: Inspection::BootVolume()
};

// One volume signature the module read.
struct SignatureRead {
  bool Spi;              // through the SPI controller; else in place
  uint32_t Address;      // in place: the memory address read; SPI: the flash linear address
  uint32_t Value;        // the four bytes read, little-endian
  bool Valid() const;    // they spell "_FVH"
};

struct CheckResult {
  bool Recovery = false;               // what IsFvCorrupted answered
  std::vector<SignatureRead> Reads;    // in the order the module read them
  std::vector<std::string> Messages;   // the module's messages
  bool ListSought = false;             // the module went on to the ROM area list
  bool ListBuilt = false;              // the ROM area list HOB exists afterwards
  std::vector<RomArea> Areas;          // the list's records, walked as the module walks it
};

// The largest image the machine's flash part holds: the SPI linear address has 27 bits.
constexpr uint32_t MAX_BOARD_IMAGE = 128u << 20;

// The default BIOS region base of an image: the start of its top 16 MB, or 0.
uint32_t DefaultBiosBase(uint32_t ImageSize);

// Throws InputError for an image the machine cannot hold (empty, above 128 MB), no boot
// firmware volume, or a BIOS base outside the image.
CheckResult RunCheck(const Bytes &Image, const CheckOptions &Options);

// The ROM area list the module builds from the image's boot firmware volume, without the
// volume check: none when it builds no list.
std::optional<std::vector<RomArea>> ModuleRomAreas(const Bytes &Image,
                                                   std::optional<uint32_t> BootVolume = std::nullopt);

}  // namespace image_tools
