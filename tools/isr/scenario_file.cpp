/*
 * Turns a scenario path into a parsed platform before a boot, and the boot's last path into an
 * exit status after it. LoadScenario keeps the file's own expectation inside the result, and
 * ExitStatusOf later weighs it against the --expect text. Failures are printed here and come back
 * as an empty optional or a status, so callers need no message of their own.
 */
#include "tools/isr/scenario_file.h"

#include "tools/isr/commands.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace isr {

std::optional<ScenarioFile> LoadScenario(const std::string &Path,
                                         const std::vector<std::string> &Settings) {
  const std::string Name = Path.empty() ? "default platform" : Path;
  // An empty object stands in for a missing path, so the default platform passes through the same
  // reader and Settings still apply to it.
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

void AddExpectOption(CLI::App &Command, std::string &Expect) {
  Command
      .add_option("--expect", Expect,
                  "exit 0 when the last call's boot path is this one, 1 when not (default: the "
                  "file's expect field)")
      ->check(CLI::IsMember({"normal", "recovery", "flash-update"}));
}

int ExitStatusOf(std::optional<uint32_t> Path, const ScenarioFile &File, const std::string &Expect) {
  std::optional<uint32_t> Expected = File.Value.Expect;
  // A word given with --expect replaces the file's expectation; AddExpectOption has already
  // limited it to the three known words.
  if (!Expect.empty()) Expected = scenario::BootPathOfWord(Expect);
  if (Path && (!Expected || *Expected == *Path)) return EXIT_AS_EXPECTED;
  // When no path was reached and none was expected, the failing status is returned without a
  // message.
  if (Expected) {
    std::cerr << "isr: boot path " << (Path ? scenario::BootPathWord(*Path) : "none (the boot did not finish)")
              << ", expected " << scenario::BootPathWord(*Expected) << "\n";
  }
  return EXIT_OTHER_ANSWER;
}

}  // namespace isr
