// Builds the emulated machine's flash image around the module's PE32 or TE image, or
// around its FFS file as it stands (a MODULE named *.ffs).
// Usage: emu_image CODE_BIN MODULE OUT_ROM
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <fstream>
#include <iterator>

#include "firmware/emu/emu_layout.h"
#include "tools/emu_image/emu_flash.h"

namespace {

flash_image::Bytes ReadFile(const char *Path) {
  // Binary mode keeps the bytes unchanged on hosts that translate line ends.
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw std::runtime_error(std::string("cannot read ") + Path);
  // An empty file gives an empty vector, not an exception.
  return flash_image::Bytes(std::istreambuf_iterator<char>(In), {});
}

void WriteFile(const char *Path, const flash_image::Bytes &Data) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char *>(Data.data()), static_cast<std::streamsize>(Data.size()));
  // A failed open leaves the stream in its failed state through the write, so it is caught here as
  // well.
  if (!Out) throw std::runtime_error(std::string("cannot write ") + Path);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CODE_BIN MODULE OUT_ROM\n", argv[0]);
    return 2;
  }
  try {
    const std::string Module = argv[2];
    const bool Ffs = Module.size() > 4 && Module.compare(Module.size() - 4, 4, ".ffs") == 0;
    WriteFile(argv[3], emu_image::BuildEmuFlash(ReadFile(argv[1]), ReadFile(argv[2]),
                                                Ffs ? emu_image::ModuleForm::FfsFile : emu_image::ModuleForm::Image)
                           .Data());
  } catch (const std::exception &Error) {
    std::fprintf(stderr, "emu_image: %s\n", Error.what());
    return 1;
  }
  return 0;
}
