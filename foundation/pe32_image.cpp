#include "foundation/pe32_image.h"

#include "foundation/image_access.h"
#include "foundation/internal.h"

namespace {
constexpr UINT32 PE_HEADERS = sizeof(UINT32) + sizeof(EFI_IMAGE_FILE_HEADER);
constexpr UINT32 DIRECTORIES_OFFSET = offsetof(EFI_IMAGE_OPTIONAL_HEADER32, DataDirectory);
constexpr UINT32 RELOCATION_DIRECTORY_END =
    DIRECTORIES_OFFSET + (EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC + 1) * sizeof(EFI_IMAGE_DATA_DIRECTORY);
constexpr UINT16 RELOCATION_TYPE_SHIFT = 12;
constexpr UINT16 RELOCATION_OFFSET_MASK = 0x0FFF;
constexpr UINT32 ADDRESS_LIMIT = 0xFFFFFFFF;

const CHAR8 *const VERDICT_TEXTS[] = {
    "accepted",
    "section shorter than its headers",
    "not a PE32 image",
    "machine is not IA-32",
    "the image runs past the section",
    "a section lies off its address",
    "entry point outside the image",
    "relocation block runs past the image",
    "unknown relocation type",
    "relocation outside the image",
    "relocations stripped",
    "not a TE image",
    "TE StrippedSize outside the section",
    "a TE directory lies outside the image",
};
static_assert(sizeof(VERDICT_TEXTS) / sizeof(VERDICT_TEXTS[0]) == TeDirectoryOutside + 1);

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
  if (!Within(OptionalAt, File.SizeOfOptionalHeader, Size) ||
      !Within(Table, File.NumberOfSections * sizeof(EFI_IMAGE_SECTION_HEADER), Size)) {
    return Pe32HeadersTruncated;
  }
  EFI_IMAGE_OPTIONAL_HEADER32 Optional;
  FoundationFillBytes(&Optional, sizeof(Optional), 0);
  FoundationCopyBytes(&Optional, Bytes + OptionalAt,
                      File.SizeOfOptionalHeader < sizeof(Optional) ? File.SizeOfOptionalHeader
                                                                   : sizeof(Optional));
  if (Optional.Magic != EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC) return Pe32NotPe32;
  if (Optional.SizeOfImage > Size) return Pe32ImageTruncated;
  if (Optional.SizeOfHeaders > Optional.SizeOfImage) return Pe32HeadersTruncated;
  const PE32_VERDICT Sections = CheckSections(Bytes, Table, File.NumberOfSections, Optional);
  if (Sections != Pe32Accepted) return Sections;

  PE32_IMAGE_INFO Found = {Optional.ImageBase, Optional.SizeOfImage, Optional.AddressOfEntryPoint, 0, 0, 0, FALSE};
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
    const PE32_VERDICT Walk = ImageWalkRelocations(const_cast<UINT8 *>(Bytes), Found, 0, FALSE);
    if (Walk != Pe32Accepted) return Walk;
  }
  *Info = Found;
  return Pe32Accepted;
}

PE32_VERDICT ImageWalkRelocations(UINT8 *Image, const PE32_IMAGE_INFO &Info, UINT32 Delta,
                                  BOOLEAN Apply) {
  UINT32 At = Info.RelocationOffset;
  const UINT32 End = Info.RelocationOffset + Info.RelocationSize;
  while (At < End) {
    if (End - At < sizeof(EFI_IMAGE_BASE_RELOCATION)) return Pe32RelocationsOutside;
    const auto Block = ReadAt<EFI_IMAGE_BASE_RELOCATION>(Image, At);
    if (Block.SizeOfBlock < sizeof(Block) || Block.SizeOfBlock > End - At ||
        Block.SizeOfBlock % sizeof(UINT16) != 0) {
      return Pe32RelocationsOutside;
    }
    for (UINT32 Entry = At + sizeof(Block); Entry < At + Block.SizeOfBlock; Entry += sizeof(UINT16)) {
      const UINT16 Word = ReadAt<UINT16>(Image, Entry);
      const UINT16 Type = Word >> RELOCATION_TYPE_SHIFT;
      if (Type == EFI_IMAGE_REL_BASED_ABSOLUTE) continue;
      if (Type != EFI_IMAGE_REL_BASED_HIGHLOW) return Pe32RelocationTypeUnknown;
      // The word's address, then its offset from the first byte: a TE image's first page
      // starts in its stripped headers, its words after them.
      const UINT32 Offset = Word & RELOCATION_OFFSET_MASK;
      if (Block.VirtualAddress > ADDRESS_LIMIT - Offset) return Pe32RelocationTargetOutside;
      const UINT32 Address = Block.VirtualAddress + Offset;
      if (Address < Info.HeaderSkew || !Within(Address - Info.HeaderSkew, sizeof(UINT32), Info.SizeOfImage)) {
        return Pe32RelocationTargetOutside;
      }
      const UINT32 Target = Address - Info.HeaderSkew;
      if (Apply) {
        const UINT32 Value = ReadAt<UINT32>(Image, Target) + Delta;
        FoundationCopyBytes(Image + Target, &Value, sizeof(Value));
      }
    }
    At += Block.SizeOfBlock;
  }
  return Pe32Accepted;
}

PE32_VERDICT ImageRebase(VOID *Image, const PE32_IMAGE_INFO *Info, UINT32 Address) {
  UINT8 *Bytes = static_cast<UINT8 *>(Image);
  const UINT32 NewBase = Address - Info->HeaderSkew;
  const UINT32 Delta = NewBase - Info->ImageBase;
  if (Delta == 0) return Pe32Accepted;
  if (Info->RelocationSize == 0) return Pe32RelocationsStripped;
  ImageWalkRelocations(Bytes, *Info, Delta, TRUE);  // checked already: it cannot fail
  if (Info->Te) {
    const UINT64 Base = NewBase;
    FoundationCopyBytes(Bytes + offsetof(EFI_TE_IMAGE_HEADER, ImageBase), &Base, sizeof(Base));
    return Pe32Accepted;
  }
  const UINT32 OptionalAt = ReadAt<UINT32>(Bytes, offsetof(EFI_IMAGE_DOS_HEADER, e_lfanew)) + PE_HEADERS;
  FoundationCopyBytes(Bytes + OptionalAt + offsetof(EFI_IMAGE_OPTIONAL_HEADER32, ImageBase),
                      &NewBase, sizeof(NewBase));
  return Pe32Accepted;
}

const CHAR8 *Pe32VerdictText(PE32_VERDICT Verdict) {
  return Verdict <= TeDirectoryOutside ? VERDICT_TEXTS[Verdict] : "unknown verdict";
}
