#include "tools/isr/scenario_file.h"

#include "tools/isr/commands.h"

#include <iostream>

#include "tools/image_tools/image_error.h"
#include "tools/image_tools/input_file.h"

namespace isr {

std::optional<ScenarioFile> LoadScenario(const std::string &Path,
                                         const std::vector<std::string> &Settings) {
  const std::string Name = Path.empty() ? "default platform" : Path;
  std::string Text = "{}";
  if (!Path.empty()) {
    try {
      const std::vector<uint8_t> Bytes = image_tools::ReadInputFile(Path, image_tools::MAX_TEXT_FILE);
      Text.assign(Bytes.begin(), Bytes.end());
    } catch (const image_tools::InputError &E) {
      std::cerr << "isr: " << E.what() << "\n";
      return std::nullopt;
    }
  }
  try {
    return ScenarioFile{Path, scenario::ReadScenario(Text, Settings)};
  } catch (const scenario::ScenarioError &E) {
    std::cerr << "isr: " << Name << ": " << E.what() << "\n";
    return std::nullopt;
  }
}

void AddExpectOption(CLI::App &Command, std::string &Expect) {
  Command
      .add_option("--expect", Expect,
                  "exit 0 when the last call's boot path is this one, 1 when not (default: the "
                  "file's expect field)")
      ->check(CLI::IsMember({"normal", "recovery", "flash-update"}));
}

int ExitStatusOf(std::optional<uint32_t> Path, const ScenarioFile &File, const std::string &Expect) {
  std::optional<uint32_t> Expected = File.Value.Expect;
  if (!Expect.empty()) Expected = scenario::BootPathOfWord(Expect);
  if (Path && (!Expected || *Expected == *Path)) return EXIT_AS_EXPECTED;
  if (Expected) {
    std::cerr << "isr: boot path " << (Path ? scenario::BootPathWord(*Path) : "none (the boot did not finish)")
              << ", expected " << scenario::BootPathWord(*Expected) << "\n";
  }
  return EXIT_OTHER_ANSWER;
}

}  // namespace isr
