/*
 * Checks a PE32 image held in memory and moves it to another base address. Pe32Check goes from the
 * DOS header through the PE and optional headers to the section table, testing offsets read from
 * the image against its bounds before following them, and ends with a dry run of WalkRelocations.
 * What it found reaches the caller in a PE32_IMAGE_INFO. Pe32Rebase relies on that result and runs
 * the same walk again, this time patching, so it must get the Info that an accepted check filled
 * for the same bytes.
 */
#include "foundation/pe32_image.h"

#include "foundation/internal.h"

namespace {
// 4 bytes of signature and 20 of file header: the optional header starts 24 bytes after e_lfanew.
constexpr UINT32 PE_HEADERS = sizeof(UINT32) + sizeof(EFI_IMAGE_FILE_HEADER);
constexpr UINT32 DIRECTORIES_OFFSET = offsetof(EFI_IMAGE_OPTIONAL_HEADER32, DataDirectory);
// 96 + 6 * 8 = 144: the optional header must be at least this long to hold the relocation
// directory entry.
constexpr UINT32 RELOCATION_DIRECTORY_END =
    DIRECTORIES_OFFSET + (EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC + 1) * sizeof(EFI_IMAGE_DATA_DIRECTORY);
constexpr UINT16 RELOCATION_TYPE_SHIFT = 12;
constexpr UINT16 RELOCATION_OFFSET_MASK = 0x0FFF;

// Indexed by the verdict's value, so the texts must stand in the order of PE32_VERDICT.
const CHAR8 *const VERDICT_TEXTS[] = {
    "accepted",
    "section shorter than its headers",
    "not a PE32 image",
    "machine is not IA-32",
    "SizeOfImage larger than the section",
    "a section lies off its address",
    "entry point outside the image",
    "relocation block runs past the image",
    "unknown relocation type",
    "relocation outside the image",
    "relocations stripped",
};
// A verdict added before the last one without a text here stops the build; the order of the texts
// is not checked.
static_assert(sizeof(VERDICT_TEXTS) / sizeof(VERDICT_TEXTS[0]) == Pe32RelocationsStripped + 1);

// Reads by copy: an image in a volume may sit at any alignment.
template <class T>
T ReadAt(const UINT8 *Image, UINT32 Offset) {
  // No bounds are tested here; the caller must have shown that sizeof(T) bytes at Offset exist.
  T Value;
  FoundationCopyBytes(&Value, Image + Offset, sizeof(T));
  return Value;
}

// TRUE when Length bytes at Offset lie within Limit.
BOOLEAN Within(UINT32 Offset, UINT32 Length, UINT32 Limit) {
  // Subtracting instead of adding keeps the test from wrapping: Offset 0xFFFFFFF0 with Length 0x20
  // would add up to 0x10 and seem to fit.
  return Offset <= Limit && Length <= Limit - Offset;
}

// Walks every relocation block; with Apply, each HIGHLOW word gains Delta.
PE32_VERDICT WalkRelocations(UINT8 *Image, const PE32_IMAGE_INFO &Info, UINT32 Delta,
                             BOOLEAN Apply) {
  UINT32 At = Info.RelocationOffset;
  const UINT32 End = Info.RelocationOffset + Info.RelocationSize;
  while (At < End) {
    if (End - At < sizeof(EFI_IMAGE_BASE_RELOCATION)) return Pe32RelocationsOutside;
    const auto Block = ReadAt<EFI_IMAGE_BASE_RELOCATION>(Image, At);
    // A block of at least 8 bytes guarantees that At advances, so the loop ends. A block of 12
    // bytes holds (12 - 8) / 2 = 2 entries.
    if (Block.SizeOfBlock < sizeof(Block) || Block.SizeOfBlock > End - At ||
        Block.SizeOfBlock % sizeof(UINT16) != 0) {
      return Pe32RelocationsOutside;
    }
    for (UINT32 Entry = At + sizeof(Block); Entry < At + Block.SizeOfBlock; Entry += sizeof(UINT16)) {
      // For example 0x3004 is type 3 (HIGHLOW) at page offset 4; in a block for 0x1000 it patches
      // the word at 0x1004.
      const UINT16 Word = ReadAt<UINT16>(Image, Entry);
      const UINT16 Type = Word >> RELOCATION_TYPE_SHIFT;
      if (Type == EFI_IMAGE_REL_BASED_ABSOLUTE) continue;
      if (Type != EFI_IMAGE_REL_BASED_HIGHLOW) return Pe32RelocationTypeUnknown;
      const UINT32 Offset = Word & RELOCATION_OFFSET_MASK;
      // The first test keeps the subtraction from wrapping. With SizeOfImage 0x2000 and a block at
      // 0x1000, offset 0xFFC is the last that fits a 4-byte word.
      if (Block.VirtualAddress > Info.SizeOfImage ||
          !Within(Offset, sizeof(UINT32), Info.SizeOfImage - Block.VirtualAddress)) {
        return Pe32RelocationTargetOutside;
      }
      if (Apply) {
        const UINT32 Target = Block.VirtualAddress + Offset;
        // The addition wraps modulo 2^32, which also serves moves downwards: from base 0xFFFF0000
        // to 0xFFFE0000 Delta is 0xFFFF0000, and 0xFFFF1234 becomes 0xFFFE1234.
        const UINT32 Value = ReadAt<UINT32>(Image, Target) + Delta;
        FoundationCopyBytes(Image + Target, &Value, sizeof(Value));
      }
    }
    At += Block.SizeOfBlock;
  }
  return Pe32Accepted;
}

// Each section's data lies at its address, inside the image, after the headers, and
// the entry point lies in one of them.
PE32_VERDICT CheckSections(const UINT8 *Image, UINT32 Table, UINT32 Count,
                           const EFI_IMAGE_OPTIONAL_HEADER32 &Optional) {
  BOOLEAN EntryInside = FALSE;
  for (UINT32 Index = 0; Index < Count; Index++) {
    const auto Section = ReadAt<EFI_IMAGE_SECTION_HEADER>(
        Image, Table + Index * sizeof(EFI_IMAGE_SECTION_HEADER));
    const UINT32 Span =
        Section.VirtualSize > Section.SizeOfRawData ? Section.VirtualSize : Section.SizeOfRawData;
    // VirtualSize may be smaller than SizeOfRawData (0x180 of 0x200 passes) but not larger, as the
    // rest would need zero-filling that an image run in place does not get.
    if (Section.VirtualAddress < Optional.SizeOfHeaders ||
        !Within(Section.VirtualAddress, Span, Optional.SizeOfImage) ||
        (Section.SizeOfRawData != 0 && Section.PointerToRawData != Section.VirtualAddress) ||
        Section.VirtualSize > Section.SizeOfRawData) {
      return Pe32SectionMisplaced;
    }
    const UINT32 Entry = Optional.AddressOfEntryPoint;
    // The end is exclusive, and an image without sections ends up as Pe32EntryOutside.
    if (Entry >= Section.VirtualAddress && Entry - Section.VirtualAddress < Section.VirtualSize) {
      EntryInside = TRUE;
    }
  }
  return EntryInside ? Pe32Accepted : Pe32EntryOutside;
}
}  // namespace

PE32_VERDICT Pe32Check(const VOID *Image, UINT32 Size, PE32_IMAGE_INFO *Info) {
  const UINT8 *Bytes = static_cast<const UINT8 *>(Image);
  if (Size < sizeof(EFI_IMAGE_DOS_HEADER)) return Pe32HeadersTruncated;
  const auto Dos = ReadAt<EFI_IMAGE_DOS_HEADER>(Bytes, 0);
  if (Dos.e_magic != EFI_IMAGE_DOS_SIGNATURE) return Pe32NotPe32;
  if (!Within(Dos.e_lfanew, PE_HEADERS, Size)) return Pe32HeadersTruncated;
  if (ReadAt<UINT32>(Bytes, Dos.e_lfanew) != EFI_IMAGE_NT_SIGNATURE) return Pe32NotPe32;
  const auto File = ReadAt<EFI_IMAGE_FILE_HEADER>(Bytes, Dos.e_lfanew + sizeof(UINT32));
  if (File.Machine != EFI_IMAGE_MACHINE_IA32) return Pe32NotIa32;
  const UINT32 OptionalAt = Dos.e_lfanew + PE_HEADERS;
  if (File.SizeOfOptionalHeader < DIRECTORIES_OFFSET) return Pe32NotPe32;
  const UINT32 Table = OptionalAt + File.SizeOfOptionalHeader;
  // The first test also proves that Table did not wrap, so the second can rely on it.
  if (!Within(OptionalAt, File.SizeOfOptionalHeader, Size) ||
      !Within(Table, File.NumberOfSections * sizeof(EFI_IMAGE_SECTION_HEADER), Size)) {
    return Pe32HeadersTruncated;
  }
  EFI_IMAGE_OPTIONAL_HEADER32 Optional;
  // The header may be shorter than the structure; directories it does not contain then read as
  // zero.
  FoundationFillBytes(&Optional, sizeof(Optional), 0);
  FoundationCopyBytes(&Optional, Bytes + OptionalAt,
                      File.SizeOfOptionalHeader < sizeof(Optional) ? File.SizeOfOptionalHeader
                                                                   : sizeof(Optional));
  if (Optional.Magic != EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC) return Pe32NotPe32;
  if (Optional.SizeOfImage > Size) return Pe32ImageTruncated;
  if (Optional.SizeOfHeaders > Optional.SizeOfImage) return Pe32HeadersTruncated;
  const PE32_VERDICT Sections = CheckSections(Bytes, Table, File.NumberOfSections, Optional);
  if (Sections != Pe32Accepted) return Sections;

  // Collected locally, so the caller's Info stays untouched when a later check refuses the image.
  PE32_IMAGE_INFO Found = {Optional.ImageBase, Optional.SizeOfImage, Optional.SectionAlignment,
                           Optional.AddressOfEntryPoint, 0, 0};
  // Without a usable directory RelocationSize stays 0; the image is still accepted, but can only
  // run at its ImageBase.
  const BOOLEAN HasDirectory = File.SizeOfOptionalHeader >= RELOCATION_DIRECTORY_END &&
                               Optional.NumberOfRvaAndSizes > EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC &&
                               (File.Characteristics & EFI_IMAGE_FILE_RELOCS_STRIPPED) == 0;
  if (HasDirectory) {
    const EFI_IMAGE_DATA_DIRECTORY &Relocations =
        Optional.DataDirectory[EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC];
    if (Relocations.Size != 0 &&
        !Within(Relocations.VirtualAddress, Relocations.Size, Optional.SizeOfImage)) {
      return Pe32RelocationsOutside;
    }
    Found.RelocationOffset = Relocations.Size == 0 ? 0 : Relocations.VirtualAddress;
    Found.RelocationSize = Relocations.Size;
    // With Apply FALSE the walk writes nothing, so casting const away does not alter the image.
    const PE32_VERDICT Walk = WalkRelocations(const_cast<UINT8 *>(Bytes), Found, 0, FALSE);
    if (Walk != Pe32Accepted) return Walk;
  }
  *Info = Found;
  return Pe32Accepted;
}

PE32_VERDICT Pe32Rebase(VOID *Image, const PE32_IMAGE_INFO *Info, UINT32 NewBase) {
  UINT8 *Bytes = static_cast<UINT8 *>(Image);
  const UINT32 Delta = NewBase - Info->ImageBase;
  // Tested before the relocations, so an image without them is accepted when it is already at its
  // base.
  if (Delta == 0) return Pe32Accepted;
  if (Info->RelocationSize == 0) return Pe32RelocationsStripped;
  WalkRelocations(Bytes, *Info, Delta, TRUE);  // checked by Pe32Check: it cannot fail
  // Info is not updated: a further move needs a new Pe32Check, or Delta would be taken from the
  // old base.
  const UINT32 OptionalAt = ReadAt<UINT32>(Bytes, offsetof(EFI_IMAGE_DOS_HEADER, e_lfanew)) + PE_HEADERS;
  FoundationCopyBytes(Bytes + OptionalAt + offsetof(EFI_IMAGE_OPTIONAL_HEADER32, ImageBase),
                      &NewBase, sizeof(NewBase));
  return Pe32Accepted;
}

const CHAR8 *Pe32VerdictText(PE32_VERDICT Verdict) {
  // The enum's underlying type is UINT32, so a cast number may exceed the table; the bound keeps
  // it from being used as an index.
  return Verdict <= Pe32RelocationsStripped ? VERDICT_TEXTS[Verdict] : "unknown verdict";
}
