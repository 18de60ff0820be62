// Converts the module's link (an ELF linked with --emit-relocs) into the files that
// ship: its PE32 and TE images at a given base, and each in the module's FFS file, which
// names the module (--name) and its version (--build-number, --version, and the text of
// --revision-file after it).
// Usage: module_image ELF [--base ADDRESS] [--pe32 FILE] [--te FILE] [--pe32-ffs FILE]
//                         [--te-ffs FILE] [--name NAME --build-number N --version TEXT
//                         --revision-file FILE]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "firmware/emu/emu_layout.h"
#include "tools/flash_image/linked_module.h"
#include "tools/flash_image/module_ffs.h"
#include "tools/flash_image/module_image.h"

namespace {

flash_image::Bytes ReadFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + Path);
  return flash_image::Bytes(std::istreambuf_iterator<char>(In), {});
}

void WriteFile(const std::string &Path, const flash_image::Bytes &Data) {
  if (Path.empty()) return;
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char *>(Data.data()), static_cast<std::streamsize>(Data.size()));
  if (!Out) throw std::runtime_error("cannot write " + Path);
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App App{"Converts the module's ELF link into its PE32 and TE images and FFS files"};
  std::string Elf, Pe32Path, TePath, Pe32FfsPath, TeFfsPath;
  uint32_t Base = 0;
  App.add_option("elf", Elf, "the module linked with its relocations kept")->required();
  App.add_option("--base", Base, "image base of the PE32 image (default 0)");
  App.add_option("--pe32", Pe32Path, "write the PE32 image");
  App.add_option("--te", TePath, "write the TE image");
  App.add_option("--pe32-ffs", Pe32FfsPath, "write the FFS file of the PE32 image");
  App.add_option("--te-ffs", TeFfsPath, "write the FFS file of the TE image");
  flash_image::ModuleIdentity Identity;
  std::string RevisionFile;
  App.add_option("--name", Identity.Name, "the module's name, for the FFS files' user-interface section");
  App.add_option("--build-number", Identity.BuildNumber, "the version section's build number");
  App.add_option("--version", Identity.Version, "the version section's text");
  App.add_option("--revision-file", RevisionFile, "a file whose first line follows the version text");
  CLI11_PARSE(App, argc, argv);
  try {
    std::optional<flash_image::ModuleIdentity> Named;
    if (!Identity.Name.empty()) {
      if (!RevisionFile.empty()) {
        const flash_image::Bytes Revision = ReadFile(RevisionFile);
        std::string Line(Revision.begin(), Revision.end());
        Line = Line.substr(0, Line.find('\n'));
        if (!Line.empty()) Identity.Version += (Identity.Version.empty() ? "" : " ") + Line;
      }
      Named = Identity;
    }
    const flash_image::LinkedModule Module = flash_image::ReadLinkedModule(ReadFile(Elf));
    const flash_image::Bytes Pe32 = flash_image::ModulePe32Image(Module, Base);
    const flash_image::Bytes Te = flash_image::ModuleTeImage(Module, Base);
    WriteFile(Pe32Path, Pe32);
    WriteFile(TePath, Te);
    if (!Pe32FfsPath.empty()) {
      WriteFile(Pe32FfsPath, flash_image::FileBytes(flash_image::ModuleFfsFile(EMU_MODULE_FILE_GUID, Pe32, flash_image::TE_SECTION_ALIGNMENT, Named), true));
    }
    if (!TeFfsPath.empty()) {
      WriteFile(TeFfsPath, flash_image::FileBytes(flash_image::ModuleFfsFile(EMU_MODULE_FILE_GUID, Te, flash_image::ModuleImageAlignment(Module), Named), true));
    }
  } catch (const std::exception &Error) {
    std::fprintf(stderr, "module_image: %s\n", Error.what());
    return 1;
  }
  return 0;
}
