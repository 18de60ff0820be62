#include "tools/isr/boot_run.h"

#include <filesystem>

#include "tools/isr/scenario_file.h"
#include "tools/scenario/boot.h"
#include "tools/scenario/expectation.h"

namespace isr {

BootRun RunScenarioFile(const std::string &Path, const std::vector<std::string> &Settings,
                        const std::string &Expect, bool Trace) {
  BootRun Run{Path.empty() ? "default platform" : Path, std::nullopt, std::nullopt, {}};
  std::string Refusal;
  const std::optional<ScenarioFile> File = LoadScenario(Path, Settings, &Refusal);
  if (!File) {
    Run.Refusal = Refusal;
    return Run;
  }
  const std::string Directory = Path.empty() ? "" : std::filesystem::path(Path).parent_path().string();
  try {
    scenario::FlashContent Flash = scenario::FlashContentOf(File->Value, Directory);
    const scenario::BootResult Boot = scenario::RunBoot(File->Value, std::move(Flash), Trace);
    Run.Report = scenario::MakeReport(File->Value, Boot, Settings);
    Run.CmosAfter = Boot.Calls.empty() ? Boot.CmosAfterEntry : Boot.Calls.back().CmosAfter;
  } catch (const scenario::ScenarioError &E) {
    Run.Refusal = E.what();
    return Run;
  } catch (const std::exception &E) {
    // The workbench refused to build the platform (a HOB area too small for its HOBs, ...).
    Run.Refusal = std::string("the workbench cannot build this platform: ") + E.what();
    return Run;
  }
  Run.Unmet = scenario::UnmetExpectations(File->Value, *Run.Report, scenario::BootPathOfWord(Expect));
  return Run;
}

std::string Outcome(const scenario::BootReport &R) {
  if (R.Calls.empty()) return R.EntryError ? "the module's entry did not finish" : "no call made";
  std::string Out;
  for (const scenario::CallReport &C : R.Calls) {
    Out += (Out.empty() ? "" : ", ") + (C.BootPath ? scenario::BootPathWord(*C.BootPath) : "did not finish");
  }
  if (const auto Decider = scenario::DecidingCondition(R.Calls.back())) Out += " (" + *Decider + ")";
  return Out;
}

}  // namespace isr
