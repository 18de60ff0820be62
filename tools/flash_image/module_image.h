// PE32 and TE images of the module made from its link (linked_module.h): the same code
// and read-only data, byte for byte, with base relocations for every absolute word, so
// that what ships is what the in-place build measures.
//
// Layout, one for both forms: the headers (a 64-byte DOS header, the PE signature, the
// file header, a PE32 optional header with all 16 directories, two section headers);
// then ".text", the link's bytes from its first code byte to its last read-only byte,
// gaps included, at an address of the link's own largest section alignment (at least
// 4), so every section keeps its alignment and its distance to the others; then
// ".reloc", the base relocation blocks. Section and file alignment are that same
// alignment, so that each section lies in the file where it lies in memory, as an image
// executed in place needs. The TE image is this PE32 image with everything before the
// section table replaced by the 40-byte TE header; its StrippedSize keeps the addresses.
#pragma once

#include "tools/flash_image/linked_module.h"

namespace flash_image {

// Header bytes stripped from the PE32 image to make the TE image: those before the
// section table.
constexpr uint32_t MODULE_PE32_STRIPPED_SIZE = 64 + 4 + 20 + 224;

// The section and file alignment of M's images: the link's largest section alignment,
// at least 4. Their base (for TE, less StrippedSize - 40: the TE header) must lie at it.
uint32_t ModuleImageAlignment(const LinkedModule &M);
// M as a PE32 image whose base is ImageBase: every absolute word rebased from the link
// address to where its byte lies at that base.
Bytes ModulePe32Image(const LinkedModule &M, uint32_t ImageBase);
// The TE form of ModulePe32Image(M, ImageBase) (whose TE header then lies at
// ImageBase + StrippedSize - 40).
Bytes ModuleTeImage(const LinkedModule &M, uint32_t ImageBase);

}  // namespace flash_image
