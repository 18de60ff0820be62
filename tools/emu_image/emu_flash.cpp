/*
 * Parses the platform layout text, fits its module entry to the form the caller passes, and lets
 * BuildLayout place both inputs, which the layout refers to by the names "code" and "module".
 */
#include "tools/emu_image/emu_flash.h"

#include <stdexcept>

#include "firmware/emu/emu_layout.h"
#include "tools/flash_image/layout_file.h"
#include "tools/flash_image/platform_image.h"

namespace emu_image {

flash_image::Image BuildEmuFlash(const flash_image::Bytes &Code, const flash_image::Bytes &Module,
                                 ModuleForm Form) {
  if (Code.size() != EMU_CODE_SIZE) {
    throw std::invalid_argument("the code region must be exactly 64 KB");
  }
  flash_image::Layout L = flash_image::ParseLayout(flash_image::PLATFORM_LAYOUT_TEXT);
  // L is a fresh parse, so changing its entries affects this image alone.
  if (Form == ModuleForm::FfsFile) {
    for (flash_image::LayoutVolume &V : L.Volumes) {
      for (flash_image::LayoutFileEntry &F : V.Files) {
        if (F.Kind == flash_image::FileKind::Module) F.Kind = flash_image::FileKind::Ffs;
      }
    }
  }
  return flash_image::BuildLayout(L, {{"code", Code}, {"module", Module}});
}

}  // namespace emu_image
