// The flash image of the simulated platform: a 1 MB part below 4 GB with the boot
// firmware volume (holding the ROM layout file) at the top, FV_NETWORK, two volumes the
// ROM layout marks for validation, and an area that is not a volume.
//
//   flash_image::Image Flash = flash_image::PlatformImage({.FvNetwork = true});
#pragma once

#include <cstdint>

#include "tools/flash_image/flash_image.h"

namespace flash_image {

constexpr uint32_t PLATFORM_FLASH_SIZE = 0x100000;
constexpr uint32_t PLATFORM_FLASH_BASE = 0xFFF00000;
constexpr uint32_t PLATFORM_FV_MAIN = 0xFFF00000;      // marked
constexpr uint32_t PLATFORM_FV_NETWORK = 0xFFF80000;   // the PCD's base; listed, not marked
constexpr uint32_t PLATFORM_NVRAM = 0xFFFA0000;        // not a volume, not marked
constexpr uint32_t PLATFORM_FV_RECOVERY = 0xFFFC0000;  // marked
constexpr uint32_t PLATFORM_BFV = 0xFFFF0000;          // the ROM layout file; marked

// Volumes whose signature is damaged.
struct PlatformDamage {
  bool FvNetwork = false;
  bool MainVolume = false;
};

// Volume 0 of the image is the boot firmware volume.
Image PlatformImage(const PlatformDamage &Damage = {});

}  // namespace flash_image
