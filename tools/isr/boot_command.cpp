// isr boot: runs the module on the machine model for a scenario and prints the report;
// given several files or a folder, runs them as a suite, one line per file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "tools/isr/boot_run.h"
#include "tools/isr/commands.h"
#include "tools/isr/junit_report.h"
#include "tools/isr/scenario_file.h"

namespace isr {

namespace {
struct BootOptions {
  std::vector<std::string> Paths;
  std::vector<std::string> Settings;
  bool Json = false;
  bool Trace = false;
  std::string Expect;
  std::string Junit;
  std::string CmosDump;
};

// The upper CMOS bank's indexes 0x80 to 0xFF after the boot, as the 128 raw bytes a
// dump of that half holds (isr cmos decode reads it).
bool WriteCmosDump(const std::string &Path, const scenario::CmosBank &Bank) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char *>(Bank.data()) + Bank.size() / 2, static_cast<std::streamsize>(Bank.size() / 2));
  Out.close();
  if (!Out) std::cerr << "isr: " << Path << ": cannot write the CMOS dump\n";
  return static_cast<bool>(Out);
}

int RunOne(const BootOptions &O, const std::string &Path) {
  const BootRun Run = RunScenarioFile(Path, O.Settings, O.Expect, O.Trace);
  if (Run.Refusal) {
    std::cerr << "isr: " << Run.Name << ": " << *Run.Refusal << "\n";
    return EXIT_BAD_INPUT;
  }
  if (!O.CmosDump.empty() && !WriteCmosDump(O.CmosDump, Run.CmosAfter)) return EXIT_BAD_INPUT;
  if (O.Json) {
    std::cout << scenario::ReportJson(*Run.Report).dump(2) << "\n";
  } else {
    std::cout << scenario::ReportText(*Run.Report);
  }
  for (const std::string &Line : Run.Unmet) std::cerr << "isr: " << Run.Name << ": " << Line << "\n";
  return Run.Unmet.empty() ? EXIT_AS_EXPECTED : EXIT_OTHER_ANSWER;
}

// The files of a suite: each file named, and the *.json files of each folder named and
// of its subfolders, in path order. Throws a one-line reason for a folder without any.
std::vector<std::string> SuiteFiles(const std::vector<std::string> &Paths) {
  std::vector<std::string> Files;
  for (const std::string &Path : Paths) {
    std::error_code Error;
    if (!std::filesystem::is_directory(Path, Error)) {
      Files.push_back(Path);
      continue;
    }
    std::vector<std::string> Found;
    for (auto Entry = std::filesystem::recursive_directory_iterator(Path, Error);
         !Error && Entry != std::filesystem::recursive_directory_iterator(); Entry.increment(Error)) {
      if (Entry->path().extension() == ".json" && !Entry->is_directory()) Found.push_back(Entry->path().string());
    }
    if (Error) throw std::runtime_error(Path + ": cannot list: " + Error.message());
    if (Found.empty()) throw std::runtime_error(Path + ": no scenario files (*.json) in this folder");
    std::sort(Found.begin(), Found.end());
    Files.insert(Files.end(), Found.begin(), Found.end());
  }
  return Files;
}

int RunSuite(const BootOptions &O) {
  if (O.Json || O.Trace || !O.CmosDump.empty()) {
    std::cerr << "isr: --json, --trace and --cmos-dump report one boot; give a single scenario file\n";
    return EXIT_BAD_INPUT;
  }
  std::vector<BootRun> Runs;
  try {
    for (const std::string &File : SuiteFiles(O.Paths)) Runs.push_back(RunScenarioFile(File, O.Settings, O.Expect, false));
  } catch (const std::exception &E) {
    std::cerr << "isr: " << E.what() << "\n";
    return EXIT_BAD_INPUT;
  }
  size_t Failed = 0;
  size_t Refused = 0;
  for (const BootRun &R : Runs) {
    if (R.Refusal) {
      Refused++;
      std::cout << "error " << R.Name << ": " << *R.Refusal << "\n";
    } else if (!R.Unmet.empty()) {
      Failed++;
      std::cout << "FAIL  " << R.Name << ": " << R.Unmet.front() << "\n";
      for (size_t I = 1; I < R.Unmet.size(); I++) std::cout << "      " << R.Unmet[I] << "\n";
    } else {
      std::cout << "pass  " << R.Name << ": " << Outcome(*R.Report) << "\n";
    }
  }
  std::cout << Runs.size() << " files: " << Runs.size() - Failed - Refused << " passed, " << Failed
            << " failed, " << Refused << " refused\n";
  if (!O.Junit.empty()) {
    std::ofstream Out(O.Junit, std::ios::binary);
    Out << JunitXml("isr boot", Runs);
    if (!Out.flush()) {
      std::cerr << "isr: " << O.Junit << ": cannot write the JUnit report\n";
      return EXIT_BAD_INPUT;
    }
  }
  if (Refused != 0) return EXIT_BAD_INPUT;
  return Failed != 0 ? EXIT_OTHER_ANSWER : EXIT_AS_EXPECTED;
}

int RunBootCommand(const BootOptions &O) {
  std::error_code Error;
  const bool OneFile = O.Paths.size() <= 1 && O.Junit.empty() &&
                       (O.Paths.empty() || !std::filesystem::is_directory(O.Paths[0], Error));
  if (OneFile) return RunOne(O, O.Paths.empty() ? "" : O.Paths[0]);
  return RunSuite(O);
}
}  // namespace

void AddBootCommand(CLI::App &App, CommandRun &Run) {
  auto Options = std::make_shared<BootOptions>();
  CLI::App *Boot = App.add_subcommand(
      "boot", "boot scenarios on the workbench and print the boot path and why");
  Boot->footer(
      "Without a file the default platform boots (a normal boot). For one file the report shows the "
      "boot path, each condition that ran with its answer and evidence, the PPIs installed, the "
      "status codes decoded, the messages and the CMOS boot record bytes changed. Several files or "
      "a folder (its *.json files) run as a suite: one line per file and a summary. Exit status: 0 "
      "as expected, 1 another path or a boot that did not finish, 2 bad input. Scenario files: "
      "docs/scenario.md.");
  Boot->add_option("scenario", Options->Paths, "scenario files or folders (JSON, docs/scenario.md)");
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
  Boot->add_option("--junit", Options->Junit, "write the suite's results as JUnit XML to FILE")
      ->type_name("FILE");
  AddExpectOption(*Boot, Options->Expect);
  Boot->callback([Options, &Run] { Run = [Options] { return RunBootCommand(*Options); }; });
}

}  // namespace isr
