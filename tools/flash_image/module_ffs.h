// The module's FFS file for a firmware volume: a PEIM holding a PEI dependency
// expression that requires the PCD PPI (the module reads a PCD and expects the PPI
// installed before it runs) and the image, PE32 or TE. The image section's content lies
// at the image's alignment inside the volume, so that the image can execute in place or
// be rebased where it lies.
#pragma once

#include "tools/flash_image/flash_image.h"

namespace flash_image {

// The dependency expression: PUSH the PCD PPI's GUID, END.
Bytes ModuleDepex();
// The larger of the PE32 image's section and file alignments, read from its optional
// header; throws std::invalid_argument for anything that is not a PE32 image.
uint32_t Pe32Alignment(const Bytes &Pe32);
// TRUE when Image starts with the TE signature "VZ".
bool IsTeImage(const Bytes &Image);
// The section alignment every section content meets: all a TE image asks unless its
// maker says more (a TE image records no alignment of its own).
constexpr uint32_t TE_SECTION_ALIGNMENT = 4;
// A PEIM file of the depex and Image: in a PE32 section at the image's own alignment, or
// in a TE section at TeAlignment when Image is a TE image.
FfsFile ModuleFfsFile(const EFI_GUID &Name, const Bytes &Image, uint32_t TeAlignment = TE_SECTION_ALIGNMENT);

}  // namespace flash_image
