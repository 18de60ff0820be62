// The module's FFS file for a firmware volume: a PEIM holding a PEI dependency
// expression that requires the PCD PPI (the module reads a PCD and expects the PPI
// installed before it runs) and the PE32 image. The PE32 section's content lies at the
// image's section and file alignment inside the volume, so that the image can execute
// in place or be rebased where it lies.
#pragma once

#include "tools/flash_image/flash_image.h"

namespace flash_image {

// The dependency expression: PUSH the PCD PPI's GUID, END.
Bytes ModuleDepex();
// The larger of the PE32 image's section and file alignments, read from its optional
// header; throws std::invalid_argument for anything that is not a PE32 image.
uint32_t Pe32Alignment(const Bytes &Pe32);
FfsFile ModuleFfsFile(const EFI_GUID &Name, const Bytes &Pe32);

}  // namespace flash_image
