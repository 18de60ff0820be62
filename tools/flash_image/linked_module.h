// The module as the linker placed it: an IA-32 ELF executable linked at a fixed address
// with its relocations kept (ld --emit-relocs), read for conversion into PE32 and TE
// images. Only what a loader needs survives: the bytes of the allocated sections from
// the first to the last, where the entry point lies, and which words hold an absolute
// address into the image (R_386_32 against a symbol that moves with it). PC-relative
// references (R_386_PC32, R_386_PLT32) between the image's own bytes move with it and
// need nothing; every other relocation type is refused by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/flash_image/flash_image.h"

namespace flash_image {

struct LinkedSection {
  std::string Name;
  uint32_t Offset;  // from LinkedModule::Address
  uint32_t Size;
  uint32_t Alignment;
  bool Executable;
};

struct LinkedModule {
  uint32_t Address = 0;  // link address of the first allocated byte
  Bytes Content;         // every allocated byte from Address on, gaps zero
  uint32_t Entry = 0;    // offset of the entry point from Address
  std::vector<LinkedSection> Sections;  // in address order, executable ones first
  std::vector<uint32_t> AbsoluteWords;  // offsets of the words holding an image address
};

// Reads Elf. Throws std::invalid_argument, saying why, for anything but an IA-32 ELF
// executable whose allocated sections are read-only, laid out code first, hold bytes
// (no zero-filled section) and carry the relocations above.
LinkedModule ReadLinkedModule(const Bytes &Elf);

}  // namespace flash_image
