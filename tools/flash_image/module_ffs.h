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
// The alignment a TE image's header must lie at so that each of its sections lies as
// aligned as its address (at most 4 KB); throws std::invalid_argument for anything that
// is not a TE image.
uint32_t TeAlignment(const Bytes &Te);
// A PEIM file of the depex and Image, in a TE section when Image is a TE image, else in a
// PE32 section.
FfsFile ModuleFfsFile(const EFI_GUID &Name, const Bytes &Image);

}  // namespace flash_image
