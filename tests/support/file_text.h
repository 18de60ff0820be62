// The whole of a text file the test reads back (a scenario, a command's output); empty
// when it cannot be opened.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace files {

inline std::string FileText(const std::filesystem::path &Path) {
  std::ifstream In(Path);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

}  // namespace files
