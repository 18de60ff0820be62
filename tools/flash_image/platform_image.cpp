#include "tools/flash_image/platform_image.h"

#include <algorithm>

#include "tools/flash_image/layout_file.h"

namespace flash_image {

namespace {
// The index among the image's volumes of the one at Address.
size_t VolumeIndex(const Image &Flash, uint32_t Address) {
  const auto &Offsets = Flash.VolumeOffsets();
  return static_cast<size_t>(std::find(Offsets.begin(), Offsets.end(), Address - PLATFORM_FLASH_BASE) -
                             Offsets.begin());
}
}  // namespace

Image PlatformImage(const PlatformDamage &Damage) {
  Image Flash = BuildLayout(ParseLayout(PLATFORM_LAYOUT_TEXT), {}, /*SkipMissing=*/true);
  if (Damage.FvNetwork) Flash.CorruptSignature(VolumeIndex(Flash, PLATFORM_FV_NETWORK));
  if (Damage.MainVolume) Flash.CorruptSignature(VolumeIndex(Flash, PLATFORM_FV_MAIN));
  return Flash;
}

}  // namespace flash_image
