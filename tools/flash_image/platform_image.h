// The flash image of the simulated platform: the emulated machine's layout
// (images/qemu.json), whose volumes it holds without the code and the module's file
// that only the emulated machine's build provides: FV_NETWORK, two volumes the ROM
// layout marks for validation, one it lists unmarked, and the boot firmware volume
// with the ROM layout file.
//
//   flash_image::Image Flash = flash_image::PlatformImage({.FvNetwork = true});
#pragma once

#include <cstdint>

#include "images/qemu_layout.h"
#include "tools/flash_image/flash_image.h"

namespace flash_image {

// The layout file's text, built in.
extern const char *const PLATFORM_LAYOUT_TEXT;

constexpr uint32_t PLATFORM_FLASH_SIZE = EMU_FLASH_SIZE;
constexpr uint32_t PLATFORM_FLASH_BASE = EMU_FLASH_BASE;
constexpr uint32_t PLATFORM_FV_NETWORK = EMU_FV_NETWORK_BASE;  // the PCD's base; listed, not marked
constexpr uint32_t PLATFORM_FV_MAIN = EMU_FV_MAIN_BASE;        // marked
constexpr uint32_t PLATFORM_FV_RECOVERY = EMU_FV_RECOVERY_BASE;  // marked
constexpr uint32_t PLATFORM_FV_DATA = EMU_FV_DATA_BASE;        // listed, not marked
constexpr uint32_t PLATFORM_BFV = EMU_FV_BOOT_BASE;            // the ROM layout file; marked

// Volumes whose signature is damaged.
struct PlatformDamage {
  bool FvNetwork = false;
  bool MainVolume = false;
};

// Volume 0 of the image is the boot firmware volume.
Image PlatformImage(const PlatformDamage &Damage = {});

}  // namespace flash_image
