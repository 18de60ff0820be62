// FFS files read back from their bytes: a file built elsewhere (the shipped module, a ROM
// layout file written by `isr ffs rom-layout`) goes into a volume as it stands, and a
// file is rebased to the address it will take in flash.
//
//   bool Polarity;
//   flash_image::FfsFile File = flash_image::ReadFfsFile(Bytes, &Polarity);
//   flash_image::FileBytes(File, Polarity) == Bytes
#pragma once

#include "tools/flash_image/flash_image.h"

namespace flash_image {

// The file Data holds, exactly: FileBytes gives Data back. ErasePolarity, when given,
// receives the polarity its State byte was written for. Throws std::invalid_argument,
// saying what is wrong, for bytes that are not one whole valid FFS file: shorter than
// its header, a size other than the bytes given, a header or data checksum that does not
// hold, a state other than that of a valid file.
FfsFile ReadFfsFile(const Bytes &Data, bool *ErasePolarity = nullptr);

// The length of the file's header: 24 bytes, 28 for a large file.
uint32_t FileHeaderSize(const FfsFile &File);

// File with its PE32 and TE images rebased to execute in place when its first byte (the
// file header) lies at Address. Throws std::invalid_argument when the file's data or an
// image's content would not lie at the alignment the file's attributes or the image
// ask (a TE image asks no more than its section's 4 bytes), or an image cannot be
// rebased.
FfsFile RebaseFileAt(const FfsFile &File, uint32_t Address);

}  // namespace flash_image
