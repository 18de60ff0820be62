// isr boot: runs the module on the machine model for a scenario and prints the report.
#include <filesystem>
#include <fstream>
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
  std::string CmosDump;
};

// The upper CMOS bank's indexes 0x80 to 0xFF after the boot, as the 128 raw bytes a
// dump of that half holds (isr cmos decode reads it).
bool WriteCmosDump(const std::string &Path, const scenario::BootResult &Boot) {
  const scenario::CmosBank &Bank = Boot.Calls.empty() ? Boot.CmosAfterEntry : Boot.Calls.back().CmosAfter;
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char *>(Bank.data()) + Bank.size() / 2, static_cast<std::streamsize>(Bank.size() / 2));
  Out.close();
  if (!Out) std::cerr << "isr: " << Path << ": cannot write the CMOS dump\n";
  return static_cast<bool>(Out);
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
  scenario::BootResult Boot;
  try {
    Boot = scenario::RunBoot(File->Value, std::move(Flash), O.Trace);
  } catch (const scenario::ScenarioError &E) {
    std::cerr << "isr: " << (O.Path.empty() ? "default platform" : O.Path) << ": " << E.what() << "\n";
    return EXIT_BAD_INPUT;
  } catch (const std::exception &E) {
    // The workbench refused to build the platform (a HOB area too small for its HOBs, ...).
    std::cerr << "isr: " << (O.Path.empty() ? "default platform" : O.Path)
              << ": the workbench cannot build this platform: " << E.what() << "\n";
    return EXIT_BAD_INPUT;
  }
  if (!O.CmosDump.empty() && !WriteCmosDump(O.CmosDump, Boot)) return EXIT_BAD_INPUT;
  const scenario::BootReport Report = scenario::MakeReport(File->Value, Boot, O.Settings);
  if (O.Json) {
    std::cout << scenario::ReportJson(Report).dump(2) << "\n";
  } else {
    std::cout << scenario::ReportText(Report);
  }
  return ExitStatusOf(Report.BootPath(), *File, O.Expect);
}
}  // namespace

void AddBootCommand(CLI::App &App, CommandRun &Run) {
  auto Options = std::make_shared<BootOptions>();
  CLI::App *Boot = App.add_subcommand(
      "boot", "boot a scenario on the workbench and print the boot path and why");
  Boot->footer(
      "Without a file the default platform boots (a normal boot). The report shows the boot path, "
      "each condition that ran with its answer and evidence, the PPIs installed, the status codes "
      "decoded, the messages and the CMOS boot record bytes changed. Exit status: 0 as expected, 1 "
      "another path or the boot did not finish, 2 bad input. Scenario files: docs/scenario.md.");
  Boot->add_option("scenario", Options->Path, "scenario file (JSON, docs/scenario.md)");
  Boot->add_option("--set", Options->Settings,
                   "change a field before the boot: FIELD=VALUE, e.g. pch.p2sb_hidden=true, "
                   "variables=[], keyboard.keys[0].poll=3 (VALUE is JSON, or else a string)")
      ->type_name("FIELD=VALUE");
  Boot->add_flag("--json", Options->Json, "print the report as one JSON document");
  Boot->add_flag("--trace", Options->Trace,
                 "add every hardware access and Foundation call of each IsRecovery call, in order");
  Boot->add_option("--cmos-dump", Options->CmosDump,
                   "write the upper CMOS bank's indexes 0x80 to 0xFF after the boot to FILE (128 raw "
                   "bytes, as isr cmos decode reads them)")
      ->type_name("FILE");
  AddExpectOption(*Boot, Options->Expect);
  Boot->callback([Options, &Run] { Run = [Options] { return RunBootCommand(*Options); }; });
}

}  // namespace isr
