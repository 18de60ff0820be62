#include "tools/flash_image/section_detail.h"

#include <cstdio>
#include <cstring>

#include "foundation/pe32_image.h"

namespace flash_image {
namespace {

std::string Hex8(uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), "0x%08X", Value);
  return Text;
}

// The image's sections from its section table: name, bytes, address at the recorded base.
std::string SectionList(const Bytes &Image, uint32_t Table, uint32_t Count, uint32_t Base) {
  std::string Out;
  for (uint32_t Index = 0; Index < Count; Index++) {
    EFI_IMAGE_SECTION_HEADER S;
    std::memcpy(&S, Image.data() + Table + Index * sizeof(S), sizeof(S));
    char Name[sizeof(S.Name) + 1] = {};
    std::memcpy(Name, S.Name, sizeof(S.Name));
    Out += std::string(", ") + Name + " " + std::to_string(S.VirtualSize) + " bytes at " + Hex8(Base + S.VirtualAddress);
  }
  return Out;
}

std::string ImageDetail(bool Te, const Bytes &Image, uint32_t Address) {
  PE32_IMAGE_INFO Info;
  const auto Size = static_cast<UINT32>(Image.size());
  const PE32_VERDICT Verdict = Te ? TeCheck(Image.data(), Size, &Info) : Pe32Check(Image.data(), Size, &Info);
  if (Verdict != Pe32Accepted) return std::string("image refused: ") + Pe32VerdictText(Verdict);
  const bool InPlace = Info.ImageBase + Info.HeaderSkew == Address;
  std::string Out = "base " + Hex8(Info.ImageBase) + (InPlace ? " (where it lies)" : " (not where it lies)") +
                    ", entry " + Hex8(Info.ImageBase + Info.HeaderSkew + Info.EntryPoint);
  uint32_t Table, Count;
  if (Te) {
    EFI_TE_IMAGE_HEADER Header;
    std::memcpy(&Header, Image.data(), sizeof(Header));
    Out += ", StrippedSize " + std::to_string(Header.StrippedSize);
    Table = sizeof(Header);
    Count = Header.NumberOfSections;
  } else {
    EFI_IMAGE_DOS_HEADER Dos;
    std::memcpy(&Dos, Image.data(), sizeof(Dos));
    EFI_IMAGE_FILE_HEADER File;
    std::memcpy(&File, Image.data() + Dos.e_lfanew + sizeof(UINT32), sizeof(File));
    Table = Dos.e_lfanew + sizeof(UINT32) + sizeof(File) + File.SizeOfOptionalHeader;
    Count = File.NumberOfSections;
  }
  return Out + SectionList(Image, Table, Count, Info.ImageBase);
}

// A NUL-terminated UTF-16 text, narrowed; characters beyond ASCII as "?".
std::string Utf16Text(const Bytes &Content, size_t From) {
  std::string Text;
  for (size_t At = From; At + 1 < Content.size(); At += 2) {
    const unsigned C = Content[At] | (Content[At + 1] << 8);
    if (C == 0) break;
    Text += C >= 0x20 && C <= 0x7E ? static_cast<char>(C) : '?';
  }
  return Text;
}

}  // namespace

std::string SectionDetail(EFI_SECTION_TYPE Type, const Bytes &Content, uint32_t Address) {
  switch (Type) {
    case EFI_SECTION_PE32:
      return ImageDetail(false, Content, Address);
    case EFI_SECTION_TE:
      return ImageDetail(true, Content, Address);
    case EFI_SECTION_USER_INTERFACE:
      return "\"" + Utf16Text(Content, 0) + "\"";
    case EFI_SECTION_VERSION:
      if (Content.size() < 2) return "";
      char Build[24];
      std::snprintf(Build, sizeof(Build), "build number 0x%04X", Content[0] | (Content[1] << 8));
      return Build;
    default:
      return "";
  }
}

}  // namespace flash_image
