// isr --version: the module build this tool belongs to, by its git revision and the
// flash bytes of the module's execute-in-place link.
#include <elf.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "isr_revision.h"
#include "tools/isr/commands.h"

namespace isr {

namespace {
// The bytes of the allocated sections of a 32-bit ELF file (.text and .rodata of the
// module), or none when the file cannot be read as one.
std::optional<uint64_t> FlashBytes(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  const std::vector<char> File((std::istreambuf_iterator<char>(In)), {});
  if (File.size() < sizeof(Elf32_Ehdr)) return std::nullopt;
  const auto *Header = reinterpret_cast<const Elf32_Ehdr *>(File.data());
  if (std::string(reinterpret_cast<const char *>(Header->e_ident), 4) != ELFMAG ||
      Header->e_ident[EI_CLASS] != ELFCLASS32 ||
      Header->e_shoff + uint64_t{Header->e_shnum} * sizeof(Elf32_Shdr) > File.size()) {
    return std::nullopt;
  }
  const auto *Sections = reinterpret_cast<const Elf32_Shdr *>(File.data() + Header->e_shoff);
  uint64_t Bytes = 0;
  for (unsigned I = 0; I < Header->e_shnum; I++) {
    if ((Sections[I].sh_flags & SHF_ALLOC) != 0) Bytes += Sections[I].sh_size;
  }
  return Bytes;
}
}  // namespace

std::string VersionText() {
  const std::optional<uint64_t> Bytes = FlashBytes(ISR_XIP_MODULE);
  return std::string("isr, IsRecovery module ") + ISR_REVISION + ", XIP module " +
         (Bytes ? std::to_string(*Bytes) + " bytes of flash" : std::string("not built (") + ISR_XIP_MODULE + ")");
}

}  // namespace isr
