// The converter's reading of the module's link: what it takes from the ELF, and each
// thing it refuses, by name, in a copy of the real link with one field broken.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/emu_artifacts.h"
#include "tools/flash_image/linked_module.h"

namespace {

using flash_image::Bytes;

Bytes Link() {
  const Bytes Elf = emu::ReadArtifact("isr_module.elf");
  if (Elf.empty()) throw std::runtime_error("isr_module.elf has not been built");
  return Elf;
}

template <class T>
T Get(const Bytes &B, size_t At) {
  T V;
  std::memcpy(&V, B.data() + At, sizeof(V));
  return V;
}
template <class T>
void Put(Bytes &B, size_t At, const T &V) {
  std::memcpy(B.data() + At, &V, sizeof(V));
}

// Offset of the header of the first section of type Type (and, given, name index).
size_t SectionHeader(const Bytes &Elf, uint32_t Type, const char *Name = nullptr) {
  const auto E = Get<Elf32_Ehdr>(Elf, 0);
  const auto Names = Get<Elf32_Shdr>(Elf, E.e_shoff + E.e_shstrndx * sizeof(Elf32_Shdr));
  for (unsigned I = 0; I < E.e_shnum; I++) {
    const size_t At = E.e_shoff + I * sizeof(Elf32_Shdr);
    const auto S = Get<Elf32_Shdr>(Elf, At);
    if (S.sh_type != Type) continue;
    if (Name == nullptr || std::strcmp(reinterpret_cast<const char *>(&Elf[Names.sh_offset + S.sh_name]), Name) == 0) {
      return At;
    }
  }
  throw std::runtime_error("no such section");
}

// The first relocation of .rel.text whose type is Type: its offset in the file.
size_t Relocation(const Bytes &Elf, uint32_t Type) {
  const auto Rel = Get<Elf32_Shdr>(Elf, SectionHeader(Elf, SHT_REL, ".rel.text"));
  for (size_t At = Rel.sh_offset; At < Rel.sh_offset + Rel.sh_size; At += sizeof(Elf32_Rel)) {
    if (ELF32_R_TYPE(Get<Elf32_Rel>(Elf, At).r_info) == Type) return At;
  }
  throw std::runtime_error("no such relocation");
}

void SetRelocationType(Bytes &Elf, size_t At, uint32_t Type) {
  auto R = Get<Elf32_Rel>(Elf, At);
  R.r_info = ELF32_R_INFO(ELF32_R_SYM(R.r_info), Type);
  Put(Elf, At, R);
}

TEST(LinkedModule, TakesTheLinksBytesEntryAndAbsoluteWords) {
  const Bytes Elf = Link();
  const flash_image::LinkedModule M = flash_image::ReadLinkedModule(Elf);
  const auto Text = Get<Elf32_Shdr>(Elf, SectionHeader(Elf, SHT_PROGBITS, ".text"));
  const auto Rodata = Get<Elf32_Shdr>(Elf, SectionHeader(Elf, SHT_PROGBITS, ".rodata"));
  EXPECT_EQ(M.Address, Text.sh_addr);
  EXPECT_EQ(M.Content.size(), Rodata.sh_addr + Rodata.sh_size - Text.sh_addr);
  EXPECT_EQ(0, std::memcmp(M.Content.data(), &Elf[Text.sh_offset], Text.sh_size));
  EXPECT_EQ(M.Entry, Get<Elf32_Ehdr>(Elf, 0).e_entry - Text.sh_addr);
  // One absolute word per R_386_32 of the link, none for the PC-relative ones.
  size_t Absolute = 0;
  for (const char *Name : {".rel.text", ".rel.rodata"}) {
    const auto Rel = Get<Elf32_Shdr>(Elf, SectionHeader(Elf, SHT_REL, Name));
    for (size_t At = Rel.sh_offset; At < Rel.sh_offset + Rel.sh_size; At += sizeof(Elf32_Rel)) {
      Absolute += ELF32_R_TYPE(Get<Elf32_Rel>(Elf, At).r_info) == R_386_32;
    }
  }
  EXPECT_EQ(M.AbsoluteWords.size(), Absolute);
  ASSERT_GT(Absolute, 20u);
}

struct RefusalCase {
  const char *Name;
  std::function<void(Bytes &)> Damage;
  const char *Says;  // the start of the reason
};
void PrintTo(const RefusalCase &C, std::ostream *Out) { *Out << C.Name; }

class Refused : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, SayingWhy) {
  Bytes Elf = Link();
  GetParam().Damage(Elf);
  try {
    flash_image::ReadLinkedModule(Elf);
    ADD_FAILURE() << "converted";
  } catch (const std::invalid_argument &Error) {
    EXPECT_EQ(std::string(Error.what()).rfind(std::string("ELF module: ") + GetParam().Says, 0), 0u) << Error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(
        RefusalCase{"x86-64 machine", [](Bytes &E) { Put<uint16_t>(E, offsetof(Elf32_Ehdr, e_machine), EM_X86_64); },
                    "not an IA-32 ELF file"},
        RefusalCase{"relocatable object", [](Bytes &E) { Put<uint16_t>(E, offsetof(Elf32_Ehdr, e_type), ET_REL); },
                    "not an executable linked at its address"},
        RefusalCase{"GOT-relative relocation",
                    [](Bytes &E) { SetRelocationType(E, Relocation(E, R_386_32), R_386_GOTOFF); },
                    "R_386_GOTOFF at 0x"},
        RefusalCase{"16-bit relocation", [](Bytes &E) { SetRelocationType(E, Relocation(E, R_386_PC32), R_386_16); },
                    "R_386_16 at 0x"},
        RefusalCase{"writable read-only data",
                    [](Bytes &E) {
                      const size_t At = SectionHeader(E, SHT_PROGBITS, ".rodata") + offsetof(Elf32_Shdr, sh_flags);
                      Put<uint32_t>(E, At, Get<uint32_t>(E, At) | SHF_WRITE);
                    },
                    "section .rodata is writable"},
        RefusalCase{"zero-filled section",
                    [](Bytes &E) { Put<uint32_t>(E, SectionHeader(E, SHT_PROGBITS, ".rodata") + offsetof(Elf32_Shdr, sh_type), SHT_NOBITS); },
                    "section .rodata holds no bytes in the file"},
        RefusalCase{"entry point in the read-only data",
                    [](Bytes &E) {
                      const auto Rodata = Get<Elf32_Shdr>(E, SectionHeader(E, SHT_PROGBITS, ".rodata"));
                      Put<uint32_t>(E, offsetof(Elf32_Ehdr, e_entry), Rodata.sh_addr);
                    },
                    "entry point 0x"}));

}  // namespace
