#include "tools/emu_image/emu_flash.h"

#include <stdexcept>

#include "firmware/emu/emu_layout.h"
#include "tools/flash_image/layout_file.h"
#include "tools/flash_image/platform_image.h"

namespace emu_image {

flash_image::Image BuildEmuFlash(const flash_image::Bytes &Code, const flash_image::Bytes &Module) {
  if (Code.size() != EMU_CODE_SIZE) {
    throw std::invalid_argument("the code region must be exactly 64 KB");
  }
  return flash_image::BuildLayout(flash_image::ParseLayout(flash_image::PLATFORM_LAYOUT_TEXT),
                                  {{"code", Code}, {"module", Module}});
}

}  // namespace emu_image
