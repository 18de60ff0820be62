#include "tools/flash_image/platform_image.h"

#include "tools/flash_image/rom_layout.h"

namespace flash_image {

namespace {
constexpr uint32_t VOLUME_LENGTH = 0x10000;
constexpr UINT32 LAYOUT_INFO = 0x00010000;

uint32_t OffsetOf(uint32_t Address) { return Address - PLATFORM_FLASH_BASE; }
}  // namespace

Image PlatformImage(const PlatformDamage &Damage) {
  RomLayout Layout;
  Layout.LayoutInfo = LAYOUT_INFO;
  Layout.Areas = {MakeRomArea(PLATFORM_FV_MAIN, ROM_AREA_VALIDATE_FV),
                  MakeRomArea(PLATFORM_FV_NETWORK, 0),
                  MakeRomArea(PLATFORM_NVRAM, 0),
                  MakeRomArea(PLATFORM_FV_RECOVERY, ROM_AREA_VALIDATE_FV),
                  MakeRomArea(PLATFORM_BFV, ROM_AREA_VALIDATE_FV)};
  Volume Bfv{.Length = VOLUME_LENGTH};
  Bfv.Files.push_back(RomLayoutFile(Layout));

  Image Flash(PLATFORM_FLASH_SIZE);
  Flash.AddVolume(OffsetOf(PLATFORM_BFV), Bfv);
  const size_t Main = Flash.AddVolume(OffsetOf(PLATFORM_FV_MAIN), Volume{.Length = VOLUME_LENGTH});
  const size_t Network =
      Flash.AddVolume(OffsetOf(PLATFORM_FV_NETWORK), Volume{.Length = VOLUME_LENGTH});
  Flash.AddVolume(OffsetOf(PLATFORM_FV_RECOVERY), Volume{.Length = VOLUME_LENGTH});
  if (Damage.FvNetwork) Flash.CorruptSignature(Network);
  if (Damage.MainVolume) Flash.CorruptSignature(Main);
  return Flash;
}

}  // namespace flash_image
