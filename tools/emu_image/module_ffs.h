// The module's FFS file for a firmware volume: a PEIM holding a PEI dependency
// expression that requires the PCD PPI (the module reads a PCD and expects the PPI
// installed before it runs) and the PE32 image.
#pragma once

#include "tools/flash_image/flash_image.h"

namespace emu_image {

// The dependency expression: PUSH the PCD PPI's GUID, END.
flash_image::Bytes ModuleDepex();
flash_image::FfsFile ModuleFfsFile(const EFI_GUID &Name, const flash_image::Bytes &Pe32);

}  // namespace emu_image
