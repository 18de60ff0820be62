// Rebasing of PE32 and TE images for volumes that execute in place: a firmware volume
// build moves each SEC, PEI core and PEIM image to the address where its PE32 or TE
// section's content lies in flash (base relocations applied, ImageBase updated), so
// that the PEI Foundation can run it there without copying it. The Foundation's own
// image code checks and moves the image.
#pragma once

#include "tools/flash_image/flash_image.h"

namespace flash_image {

// Pe32 moved to NewBase. Throws std::invalid_argument, saying why, for an image the
// Foundation would refuse or one without relocations that must move.
Bytes RebasePe32(const Bytes &Pe32, uint32_t NewBase);
// Te moved so that its TE header lies at Address (its ImageBase then Address minus
// StrippedSize plus 40); throws as RebasePe32 does.
Bytes RebaseTe(const Bytes &Te, uint32_t Address);
// The file types whose images execute in place from a volume.
bool ExecutesInPlace(EFI_FV_FILETYPE Type);
// File with each of its PE32 and TE sections rebased to where its content lies when the
// file's data (after the file header) starts at DataAddress.
FfsFile RebaseFileImages(const FfsFile &File, uint32_t DataAddress);

}  // namespace flash_image
