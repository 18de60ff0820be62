#include "foundation/image_access.h"
#include "foundation/pe32_image.h"

namespace {
constexpr UINT32 TE_HEADER = sizeof(EFI_TE_IMAGE_HEADER);
constexpr UINT32 SECTION_HEADER = sizeof(EFI_IMAGE_SECTION_HEADER);
constexpr UINT64 ADDRESS_LIMIT = 0x100000000ull;  // an IA-32 image lies below 4 GB

// A directory is absent (size 0) or lies inside the image's sections' span.
BOOLEAN DirectoryInside(const EFI_IMAGE_DATA_DIRECTORY &Directory, UINT32 Skew, UINT32 End) {
  return Directory.Size == 0 ||
         (Directory.VirtualAddress >= Skew && Within(Directory.VirtualAddress, Directory.Size, End));
}

// Each section's data lies at its address, after the headers and within the bytes; the
// entry point lies in one of them. End receives the address where the last one ends.
PE32_VERDICT CheckSections(const UINT8 *Image, UINT32 Size, const EFI_TE_IMAGE_HEADER &Header,
                           UINT32 Skew, UINT32 *End) {
  const UINT32 FirstData = Skew + TE_HEADER + Header.NumberOfSections * SECTION_HEADER;
  BOOLEAN EntryInside = FALSE;
  *End = FirstData;
  for (UINT32 Index = 0; Index < Header.NumberOfSections; Index++) {
    const auto Section = ReadAt<EFI_IMAGE_SECTION_HEADER>(Image, TE_HEADER + Index * SECTION_HEADER);
    const UINT32 Span =
        Section.VirtualSize > Section.SizeOfRawData ? Section.VirtualSize : Section.SizeOfRawData;
    if (Section.VirtualAddress < FirstData || Section.VirtualSize > Section.SizeOfRawData ||
        (Section.SizeOfRawData != 0 && Section.PointerToRawData != Section.VirtualAddress)) {
      return Pe32SectionMisplaced;
    }
    if (!Within(Section.VirtualAddress - Skew, Span, Size)) return Pe32ImageTruncated;
    if (Section.VirtualAddress + Span > *End) *End = Section.VirtualAddress + Span;
    const UINT32 Entry = Header.AddressOfEntryPoint;
    if (Entry >= Section.VirtualAddress && Entry - Section.VirtualAddress < Section.VirtualSize) {
      EntryInside = TRUE;
    }
  }
  return EntryInside ? Pe32Accepted : Pe32EntryOutside;
}
}  // namespace

PE32_VERDICT TeCheck(const VOID *Image, UINT32 Size, PE32_IMAGE_INFO *Info) {
  const UINT8 *Bytes = static_cast<const UINT8 *>(Image);
  if (Size < TE_HEADER) return Pe32HeadersTruncated;
  const auto Header = ReadAt<EFI_TE_IMAGE_HEADER>(Bytes, 0);
  if (Header.Signature != EFI_TE_IMAGE_HEADER_SIGNATURE) return TeNotTe;
  if (Header.Machine != EFI_IMAGE_MACHINE_IA32 || Header.ImageBase >= ADDRESS_LIMIT) return Pe32NotIa32;
  if (!Within(TE_HEADER, Header.NumberOfSections * SECTION_HEADER, Size)) return Pe32HeadersTruncated;
  if (Header.StrippedSize < TE_HEADER || Header.StrippedSize > Size) return TeStrippedSizeOutside;
  const UINT32 Skew = Header.StrippedSize - TE_HEADER;
  UINT32 End;
  const PE32_VERDICT Sections = CheckSections(Bytes, Size, Header, Skew, &End);
  if (Sections != Pe32Accepted) return Sections;

  const EFI_IMAGE_DATA_DIRECTORY &Relocations = Header.DataDirectory[EFI_TE_IMAGE_DIRECTORY_ENTRY_BASERELOC];
  if (!DirectoryInside(Relocations, Skew, End) ||
      !DirectoryInside(Header.DataDirectory[EFI_TE_IMAGE_DIRECTORY_ENTRY_DEBUG], Skew, End)) {
    return TeDirectoryOutside;
  }
  PE32_IMAGE_INFO Found = {static_cast<UINT32>(Header.ImageBase), End - Skew, Header.AddressOfEntryPoint - Skew,
                           Relocations.Size == 0 ? 0 : Relocations.VirtualAddress - Skew, Relocations.Size,
                           Skew, TRUE};
  const PE32_VERDICT Walk = ImageWalkRelocations(const_cast<UINT8 *>(Bytes), Found, 0, FALSE);
  if (Walk != Pe32Accepted) return Walk;
  *Info = Found;
  return Pe32Accepted;
}
