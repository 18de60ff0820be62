#include "tools/flash_image/linked_module.h"

#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

namespace flash_image {
namespace {

[[noreturn]] void RefuseElf(const std::string &Why) { throw std::invalid_argument("ELF module: " + Why); }

template <class T>
T ReadAt(const Bytes &Elf, uint64_t Offset) {
  if (Offset > Elf.size() || Elf.size() - Offset < sizeof(T)) RefuseElf("truncated");
  T Value;
  std::memcpy(&Value, Elf.data() + Offset, sizeof(T));
  return Value;
}

std::string Hex(uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), "0x%X", Value);
  return Text;
}

// The names of the IA-32 relocation types a module link can plausibly carry.
std::string RelocationName(uint32_t Type) {
  static const std::map<uint32_t, std::string> NAMES = {
      {R_386_GOT32, "R_386_GOT32"},       {R_386_COPY, "R_386_COPY"},
      {R_386_GLOB_DAT, "R_386_GLOB_DAT"}, {R_386_JMP_SLOT, "R_386_JMP_SLOT"},
      {R_386_RELATIVE, "R_386_RELATIVE"}, {R_386_GOTOFF, "R_386_GOTOFF"},
      {R_386_GOTPC, "R_386_GOTPC"},       {R_386_16, "R_386_16"},
      {R_386_PC16, "R_386_PC16"},         {R_386_8, "R_386_8"},
      {R_386_PC8, "R_386_PC8"},           {R_386_GOT32X, "R_386_GOT32X"},
      {R_386_TLS_LE, "R_386_TLS_LE"},     {R_386_TLS_GD, "R_386_TLS_GD"},
      {R_386_IRELATIVE, "R_386_IRELATIVE"}};
  const auto Found = NAMES.find(Type);
  return Found != NAMES.end() ? Found->second : "relocation type " + std::to_string(Type);
}

struct Header {
  Elf32_Ehdr File;
  std::vector<Elf32_Shdr> Sections;
};

Header ReadHeaders(const Bytes &Elf) {
  Header H{ReadAt<Elf32_Ehdr>(Elf, 0), {}};
  const Elf32_Ehdr &E = H.File;
  if (std::memcmp(E.e_ident, ELFMAG, SELFMAG) != 0) RefuseElf("not an ELF file");
  if (E.e_ident[EI_CLASS] != ELFCLASS32 || E.e_ident[EI_DATA] != ELFDATA2LSB || E.e_machine != EM_386) {
    RefuseElf("not an IA-32 ELF file");
  }
  if (E.e_type != ET_EXEC) RefuseElf("not an executable linked at its address");
  if (E.e_shentsize != sizeof(Elf32_Shdr)) RefuseElf("unexpected section header size");
  for (unsigned I = 0; I < E.e_shnum; I++) {
    H.Sections.push_back(ReadAt<Elf32_Shdr>(Elf, E.e_shoff + uint64_t{I} * sizeof(Elf32_Shdr)));
  }
  return H;
}

std::string SectionName(const Bytes &Elf, const Header &H, const Elf32_Shdr &S) {
  if (H.File.e_shstrndx >= H.Sections.size()) RefuseElf("no section name table");
  const Elf32_Shdr &Names = H.Sections[H.File.e_shstrndx];
  if (S.sh_name >= Names.sh_size) RefuseElf("section name outside its table");
  std::string Name;
  for (uint64_t At = uint64_t{Names.sh_offset} + S.sh_name; ReadAt<char>(Elf, At) != '\0'; At++) {
    Name += ReadAt<char>(Elf, At);
  }
  return Name;
}

// The allocated sections, placed into M.Content; answers which ELF section index maps
// to which offset from M.Address.
std::map<unsigned, uint32_t> PlaceSections(const Bytes &Elf, const Header &H, LinkedModule &M) {
  std::vector<unsigned> Allocated;
  for (unsigned I = 0; I < H.Sections.size(); I++) {
    const Elf32_Shdr &S = H.Sections[I];
    if ((S.sh_flags & SHF_ALLOC) == 0 || S.sh_size == 0) continue;
    const std::string Name = SectionName(Elf, H, S);
    if (S.sh_flags & SHF_WRITE) RefuseElf("section " + Name + " is writable");
    if (S.sh_type != SHT_PROGBITS) RefuseElf("section " + Name + " holds no bytes in the file");
    Allocated.push_back(I);
  }
  if (Allocated.empty()) RefuseElf("no allocated section");
  std::sort(Allocated.begin(), Allocated.end(),
            [&](unsigned A, unsigned B) { return H.Sections[A].sh_addr < H.Sections[B].sh_addr; });
  M.Address = H.Sections[Allocated.front()].sh_addr;
  std::map<unsigned, uint32_t> Offsets;
  bool CodeEnded = false;
  for (unsigned I : Allocated) {
    const Elf32_Shdr &S = H.Sections[I];
    const std::string Name = SectionName(Elf, H, S);
    const uint32_t Offset = S.sh_addr - M.Address;
    if (Offset < M.Content.size()) RefuseElf("section " + Name + " overlaps the one before it");
    const bool Executable = (S.sh_flags & SHF_EXECINSTR) != 0;
    if (Executable && CodeEnded) RefuseElf("code section " + Name + " after read-only data");
    CodeEnded = !Executable;
    if (uint64_t{S.sh_offset} + S.sh_size > Elf.size()) RefuseElf("section " + Name + " runs past the file");
    M.Content.resize(Offset, 0);
    M.Content.insert(M.Content.end(), Elf.begin() + S.sh_offset, Elf.begin() + S.sh_offset + S.sh_size);
    M.Sections.push_back({Name, Offset, S.sh_size, std::max<uint32_t>(S.sh_addralign, 1), Executable});
    Offsets[I] = Offset;
  }
  return Offsets;
}

// The absolute words of every relocation section that applies to a placed section.
void ReadRelocations(const Bytes &Elf, const Header &H, const std::map<unsigned, uint32_t> &Placed,
                     LinkedModule &M) {
  for (const Elf32_Shdr &R : H.Sections) {
    if (R.sh_type == SHT_RELA) RefuseElf("RELA relocations in an IA-32 link");
    if (R.sh_type != SHT_REL || Placed.count(R.sh_info) == 0) continue;
    if (R.sh_link >= H.Sections.size()) RefuseElf("relocations without a symbol table");
    const Elf32_Shdr &Symbols = H.Sections[R.sh_link];
    const Elf32_Shdr &Target = H.Sections[R.sh_info];
    for (uint32_t At = 0; At + sizeof(Elf32_Rel) <= R.sh_size; At += sizeof(Elf32_Rel)) {
      const auto Rel = ReadAt<Elf32_Rel>(Elf, uint64_t{R.sh_offset} + At);
      const uint32_t Type = ELF32_R_TYPE(Rel.r_info);
      const auto Symbol = ReadAt<Elf32_Sym>(
          Elf, uint64_t{Symbols.sh_offset} + uint64_t{ELF32_R_SYM(Rel.r_info)} * sizeof(Elf32_Sym));
      const bool Absolute = Symbol.st_shndx == SHN_ABS;
      const std::string Where = " at " + Hex(Rel.r_offset);
      if (Type == R_386_NONE) continue;
      if (ELF32_R_SYM(Rel.r_info) == 0) RefuseElf("relocation without a symbol" + Where);
      if (Symbol.st_shndx == SHN_UNDEF) RefuseElf("undefined symbol" + Where);
      if (Rel.r_offset < Target.sh_addr || uint64_t{Rel.r_offset - Target.sh_addr} + 4 > Target.sh_size) {
        RefuseElf("relocation outside its section" + Where);
      }
      switch (Type) {
        case R_386_32:  // an address: it moves with the image unless its symbol is absolute
          if (!Absolute) M.AbsoluteWords.push_back(Rel.r_offset - M.Address);
          break;
        case R_386_PC32:
        case R_386_PLT32:  // a distance within the image, unless the target stays put
          if (Absolute) RefuseElf("PC-relative reference to an absolute symbol" + Where);
          break;
        default:
          RefuseElf(RelocationName(Type) + Where + " cannot be converted");
      }
    }
  }
  std::sort(M.AbsoluteWords.begin(), M.AbsoluteWords.end());
  M.AbsoluteWords.erase(std::unique(M.AbsoluteWords.begin(), M.AbsoluteWords.end()), M.AbsoluteWords.end());
}

}  // namespace

LinkedModule ReadLinkedModule(const Bytes &Elf) {
  const Header H = ReadHeaders(Elf);
  LinkedModule M;
  const std::map<unsigned, uint32_t> Placed = PlaceSections(Elf, H, M);
  ReadRelocations(Elf, H, Placed, M);
  const uint32_t Entry = H.File.e_entry - M.Address;
  const bool InCode = std::any_of(M.Sections.begin(), M.Sections.end(), [&](const LinkedSection &S) {
    return S.Executable && Entry >= S.Offset && Entry - S.Offset < S.Size;
  });
  if (!InCode) RefuseElf("entry point " + Hex(H.File.e_entry) + " outside the code");
  M.Entry = Entry;
  return M;
}

}  // namespace flash_image
