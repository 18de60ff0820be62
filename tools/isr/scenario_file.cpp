/*
 * Turns a scenario path and its settings into a parsed scenario, and after the boot turns the path
 * taken into an exit status. The expectation read from the file travels inside ScenarioFile to
 * ExitStatusOf, where a word given on the command line replaces it.
 */
#include "tools/isr/scenario_file.h"

#include "tools/isr/commands.h"

#include <iostream>

#include "tools/image_tools/image_error.h"
#include "tools/image_tools/input_file.h"

namespace isr {

std::optional<ScenarioFile> LoadScenario(const std::string &Path,
                                         const std::vector<std::string> &Settings,
                                         std::string *Refusal) {
  const std::string Name = Path.empty() ? "default platform" : Path;
  auto Refuse = [&](const std::string &Why) -> std::optional<ScenarioFile> {
    if (Refusal != nullptr) {
      *Refusal = Why;
    } else {
      std::cerr << "isr: " << Name << ": " << Why << "\n";
    }
    return std::nullopt;
  };
  // With no path, an empty JSON object is parsed instead, so Settings apply to the default
  // platform just as to a file.
  std::string Text = "{}";
  if (!Path.empty()) {
    try {
      const std::vector<uint8_t> Bytes = image_tools::ReadInputFile(Path, image_tools::MAX_TEXT_FILE);
      Text.assign(Bytes.begin(), Bytes.end());
    } catch (const image_tools::InputError &E) {
      // The reader's message starts with the path, which Refuse adds.
      const std::string What = E.what();
      // For path a.json, "a.json: too long" becomes "too long"; a message without that prefix is
      // kept whole.
      return Refuse(What.rfind(Path + ": ", 0) == 0 ? What.substr(Path.size() + 2) : What);
    }
  }
  try {
    return ScenarioFile{Path, scenario::ReadScenario(Text, Settings)};
  } catch (const scenario::ScenarioError &E) {
    return Refuse(E.what());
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
  // Without a path the answer is 1 even when nothing was expected, and then no line is printed
  // here.
  if (Path && (!Expected || *Expected == *Path)) return EXIT_AS_EXPECTED;
  if (Expected) {
    std::cerr << "isr: boot path " << (Path ? scenario::BootPathWord(*Path) : "none (the boot did not finish)")
              << ", expected " << scenario::BootPathWord(*Expected) << "\n";
  }
  return EXIT_OTHER_ANSWER;
}

}  // namespace isr
