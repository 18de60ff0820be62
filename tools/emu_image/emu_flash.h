// The emulated machine's flash image, built from its layout file (images/qemu.json):
// FV_NETWORK and further volumes, and a boot firmware volume up to 4 GB with the ROM
// layout file, the module's FFS file (its image rebased to where it lies) and the
// Volume Top File holding the image's code, which ends with the reset vector.
#pragma once

#include "tools/flash_image/flash_image.h"

namespace emu_image {

// Code is the image's code region (exactly its size); Module the module as a PE32 or TE
// image, which the layout's module entry wraps into its FFS file, or that FFS file whole.
enum class ModuleForm { Image, FfsFile };
flash_image::Image BuildEmuFlash(const flash_image::Bytes &Code, const flash_image::Bytes &Module,
                                 ModuleForm Form = ModuleForm::Image);

}  // namespace emu_image
