// The module's volume check run on a flash image as a board would run it: the image is
// the whole flash part ending at 4 GB, its top 16 MB memory-mapped, all of it readable
// through the SPI controller model, whose FREG1 holds the BIOS region's base (the
// descriptor's for a whole SPI part, else the start of the top 16 MB); the stand-in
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
  std::optional<uint32_t> BiosBase{};   // flash linear address; default: FlashPart::BiosBase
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

// Throws InputError for what is not a flash image (flash_part.h), no boot firmware
// volume, or a BIOS base outside the image.
CheckResult RunCheck(const Bytes &Image, const CheckOptions &Options);

// The ROM area list the module builds from the image's boot firmware volume, without the
// volume check: none when it builds no list.
std::optional<std::vector<RomArea>> ModuleRomAreas(const Bytes &Image,
                                                   std::optional<uint32_t> BootVolume = std::nullopt);

}  // namespace image_tools
