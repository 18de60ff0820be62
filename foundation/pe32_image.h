// PE32 and TE images as a PEI Foundation meets them in a PE32 or TE section: checked
// before anything of them runs, and rebased when they are not at the address they were
// linked for. The image must lie in the layout it runs in (each section's data at its
// address offset, nothing zero-filled past its data), as an image executed in place
// does; a TE image lies so from its TE header on, StrippedSize - 40 bytes after its base.
// Freestanding; the flash-image tools use the same code to rebase what they place.
#pragma once

#include "foundation/pe32_types.h"

enum PE32_VERDICT : UINT32 {
  Pe32Accepted,
  Pe32HeadersTruncated,        // the bytes end inside the headers or the section table
  Pe32NotPe32,                 // no MZ or PE signature, or not a PE32 optional header
  Pe32NotIa32,                 // machine other than 0x14C
  Pe32ImageTruncated,          // SizeOfImage (TE: the last section) past the bytes
  Pe32SectionMisplaced,        // a section not where it runs, or outside the image
  Pe32EntryOutside,            // entry point outside the image's sections
  Pe32RelocationsOutside,      // the relocation directory or a block runs past the image
  Pe32RelocationTypeUnknown,   // an entry other than ABSOLUTE or HIGHLOW
  Pe32RelocationTargetOutside, // an entry that would patch a word outside the image
  Pe32RelocationsStripped,     // no relocations, and the image is not at its base
  TeNotTe,                     // no "VZ" signature
  TeStrippedSizeOutside,       // StrippedSize below the TE header or beyond the section
  TeDirectoryOutside,          // the relocation or debug directory outside the sections
};

// Offsets are from the image's first byte (the DOS header, or the TE header).
struct PE32_IMAGE_INFO {
  UINT32 ImageBase;   // as the headers record it
  UINT32 SizeOfImage;  // bytes from the first byte to the end of the last section
  UINT32 EntryPoint;
  UINT32 RelocationOffset;
  UINT32 RelocationSize;  // 0: the image cannot be moved
  UINT32 HeaderSkew;      // address of the first byte from ImageBase: 0, or StrippedSize - 40
  BOOLEAN Te;
};

// Checks the image in Size bytes at Image: headers, machine, sections, entry point and
// every relocation block. Fills Info when the verdict is Pe32Accepted.
PE32_VERDICT Pe32Check(const VOID *Image, UINT32 Size, PE32_IMAGE_INFO *Info);
PE32_VERDICT TeCheck(const VOID *Image, UINT32 Size, PE32_IMAGE_INFO *Info);
// Moves a checked image so that its first byte runs at Address: every HIGHLOW word
// gains the difference and the header's ImageBase becomes Address - HeaderSkew. Image
// must be writable; nothing is written when the answer is Pe32RelocationsStripped.
PE32_VERDICT ImageRebase(VOID *Image, const PE32_IMAGE_INFO *Info, UINT32 Address);
// Walks every relocation block of a checked image; with Apply, each HIGHLOW word gains
// Delta. The checks call it without.
PE32_VERDICT ImageWalkRelocations(UINT8 *Image, const PE32_IMAGE_INFO &Info, UINT32 Delta,
                                  BOOLEAN Apply);
// A short text for a verdict ("entry point outside the image", ...).
const CHAR8 *Pe32VerdictText(PE32_VERDICT Verdict);
