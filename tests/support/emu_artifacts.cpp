/*
 * Builds the path of a named build artifact, from the environment variable if it is set and
 * otherwise from the running program's own location, and reads such a file whole.
 */
#include "tests/support/emu_artifacts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace emu {

// Test programs live in <build>/tests/; the image in <build>/tools/emu_image/.
std::string ArtifactPath(const std::string &Name) {
  if (const char *Dir = std::getenv("ISR_EMU_DIR")) return std::string(Dir) + "/" + Name;
  // The link gives the program's own path, so the result does not depend on the working directory.
  const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe");
  return (Exe.parent_path().parent_path() / "tools" / "emu_image" / Name).string();
}

std::vector<uint8_t> ReadArtifact(const std::string &Name) {
  std::ifstream In(ArtifactPath(Name), std::ios::binary);
  // A file that cannot be opened and one of zero length look the same to the caller.
  if (!In) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

}  // namespace emu
