// isr boot: runs the module on the machine model for a scenario and prints the report.
#include <filesystem>
#include <iostream>
#include <memory>

#include "tools/isr/commands.h"
#include "tools/isr/scenario_file.h"
#include "tools/scenario/boot.h"
#include "tools/scenario/report.h"

namespace isr {

namespace {
struct BootOptions {
  std::string Path;
  std::vector<std::string> Settings;
  bool Json = false;
  bool Trace = false;
  std::string Expect;
};

// 0 when the last call's path is the one expected (by --expect, else by the file), or
// when nothing is expected and the boot finished; 1 otherwise.
int ExitStatus(const scenario::BootReport &R, std::optional<uint32_t> Expected) {
  const std::optional<uint32_t> Path = R.BootPath();
  if (!Path) return EXIT_OTHER_ANSWER;
  return !Expected || *Expected == *Path ? EXIT_AS_EXPECTED : EXIT_OTHER_ANSWER;
}

int RunBootCommand(const BootOptions &O) {
  const std::optional<ScenarioFile> File = LoadScenario(O.Path, O.Settings);
  if (!File) return EXIT_BAD_INPUT;
  const std::string Directory = O.Path.empty() ? "" : std::filesystem::path(O.Path).parent_path().string();
  scenario::FlashContent Flash;
  try {
    Flash = scenario::FlashContentOf(File->Value, Directory);
  } catch (const scenario::ScenarioError &E) {
    std::cerr << "isr: " << (O.Path.empty() ? "default platform" : O.Path) << ": " << E.what() << "\n";
    return EXIT_BAD_INPUT;
  }
  const scenario::BootResult Boot = scenario::RunBoot(File->Value, std::move(Flash), O.Trace);
  const scenario::BootReport Report = scenario::MakeReport(File->Value, Boot);
  if (O.Json) {
    std::cout << scenario::ReportJson(Report).dump(2) << "\n";
  } else {
    std::cout << scenario::ReportText(Report);
  }
  std::optional<uint32_t> Expected = File->Value.Expect;
  if (!O.Expect.empty()) Expected = scenario::BootPathOfWord(O.Expect);
  const int Status = ExitStatus(Report, Expected);
  if (Status != EXIT_AS_EXPECTED && Expected) {
    const auto Path = Report.BootPath();
    std::cerr << "isr: boot path " << (Path ? scenario::BootPathWord(*Path) : "none (the boot did not finish)")
              << ", expected " << scenario::BootPathWord(*Expected) << "\n";
  }
  return Status;
}
}  // namespace

void AddBootCommand(CLI::App &App, CommandRun &Run) {
  auto Options = std::make_shared<BootOptions>();
  CLI::App *Boot = App.add_subcommand(
      "boot", "Boot the module on the simulated platform a scenario file describes (the default "
              "platform without one) and print the boot path, each condition with its evidence, "
              "the PPIs, status codes, messages and CMOS boot record bytes changed");
  Boot->add_option("scenario", Options->Path, "scenario file (JSON, docs/scenario.md)");
  Boot->add_option("--set", Options->Settings,
                   "change a field before the boot: FIELD=VALUE, e.g. pch.p2sb_hidden=true, "
                   "variables=[], keyboard.keys[0].poll=3 (VALUE is JSON, or else a string)")
      ->type_name("FIELD=VALUE");
  Boot->add_flag("--json", Options->Json, "print the report as one JSON document");
  Boot->add_flag("--trace", Options->Trace,
                 "add every hardware access and Foundation call of each IsRecovery call, in order");
  Boot->add_option("--expect", Options->Expect,
                   "exit 0 when the last call's boot path is this one, 1 when not (default: the "
                   "file's expect field)")
      ->check(CLI::IsMember({"normal", "recovery", "flash-update"}));
  Boot->callback([Options, &Run] { Run = [Options] { return RunBootCommand(*Options); }; });
}

}  // namespace isr
