/*
 * Wraps a PE32 module as a PEIM file of two sections, the dependency expression first and the
 * image second. The expression is 18 bytes: the push opcode, the 16 GUID bytes in memory order and
 * the end opcode.
 */
#include "tools/emu_image/module_ffs.h"

namespace emu_image {

flash_image::Bytes ModuleDepex() {
  flash_image::Bytes Depex{EFI_DEP_PUSH};
  const auto *Guid = reinterpret_cast<const uint8_t *>(&EFI_PEI_PCD_PPI_GUID);
  Depex.insert(Depex.end(), Guid, Guid + sizeof(EFI_GUID));
  Depex.push_back(EFI_DEP_END);
  return Depex;
}

flash_image::FfsFile ModuleFfsFile(const EFI_GUID &Name, const flash_image::Bytes &Pe32) {
  return flash_image::SectionFile(Name, EFI_FV_FILETYPE_PEIM,
                                  {flash_image::Section(EFI_SECTION_PEI_DEPEX, ModuleDepex()),
                                   flash_image::Section(EFI_SECTION_PE32, Pe32)});
}

}  // namespace emu_image
