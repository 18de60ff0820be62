#include "tools/isr/scenario_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace isr {

std::optional<ScenarioFile> LoadScenario(const std::string &Path,
                                         const std::vector<std::string> &Settings) {
  const std::string Name = Path.empty() ? "default platform" : Path;
  std::string Text = "{}";
  if (!Path.empty()) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) {
      std::cerr << "isr: " << Path << ": cannot read: " << std::strerror(errno) << "\n";
      return std::nullopt;
    }
    Text.assign(std::istreambuf_iterator<char>(In), {});
  }
  try {
    return ScenarioFile{Path, scenario::ReadScenario(Text, Settings)};
  } catch (const scenario::ScenarioError &E) {
    std::cerr << "isr: " << Name << ": " << E.what() << "\n";
    return std::nullopt;
  }
}

std::string ExpectChoices() { return "normal, recovery or flash-update"; }

}  // namespace isr
