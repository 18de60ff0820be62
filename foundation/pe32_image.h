// PE32 images as a PEI Foundation meets them in a PE32 section: checked before anything
// of them runs, and rebased when they are not at the address they were linked for.
// The image must lie in the layout it runs in (each section's data at its address
// offset, nothing zero-filled past its data), as an image executed in place does.
// Freestanding; the flash-image tools use the same code to rebase what they place.
#pragma once

#include "foundation/pe32_types.h"

enum PE32_VERDICT : UINT32 {
  Pe32Accepted,
  Pe32HeadersTruncated,        // the bytes end inside the headers or the section table
  Pe32NotPe32,                 // no MZ or PE signature, or not a PE32 optional header
  Pe32NotIa32,                 // machine other than 0x14C
  Pe32ImageTruncated,          // SizeOfImage larger than the bytes
  Pe32SectionMisplaced,        // a section not where it runs, or outside the image
  Pe32EntryOutside,            // entry point outside the image's sections
  Pe32RelocationsOutside,      // the relocation directory or a block runs past the image
  Pe32RelocationTypeUnknown,   // an entry other than ABSOLUTE or HIGHLOW
  Pe32RelocationTargetOutside, // an entry that would patch a word outside the image
  Pe32RelocationsStripped,     // no relocations, and the image is not at its base
};

struct PE32_IMAGE_INFO {
  UINT32 ImageBase;
  UINT32 SizeOfImage;
  UINT32 SectionAlignment;
  UINT32 EntryPoint;  // offset in the image
  UINT32 RelocationOffset;
  UINT32 RelocationSize;  // 0: the image cannot be moved
};

// Checks the image in Size bytes at Image: headers, machine, sections, entry point and
// every relocation block. Fills Info when the verdict is Pe32Accepted.
PE32_VERDICT Pe32Check(const VOID *Image, UINT32 Size, PE32_IMAGE_INFO *Info);
// Moves a checked image to NewBase: every HIGHLOW word gains the difference and the
// optional header's ImageBase becomes NewBase. Image must be writable; nothing is
// written when the answer is Pe32RelocationsStripped.
PE32_VERDICT Pe32Rebase(VOID *Image, const PE32_IMAGE_INFO *Info, UINT32 NewBase);
// A short text for a verdict ("entry point outside the image", ...).
const CHAR8 *Pe32VerdictText(PE32_VERDICT Verdict);
