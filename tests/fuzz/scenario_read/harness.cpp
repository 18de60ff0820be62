// The scenario reader over any text and settings: a scenario is read or refused with a
// ScenarioError that names the field, never with another exception or a crash, and
// reading the same text twice gives the same answer.
//
// Input: U8 setting count, per setting Blob text, then the document.
#include <string>
#include <vector>

#include "tests/fuzz/support/fuzz_bytes.h"
#include "tests/fuzz/support/oracle.h"
#include "tools/scenario/scenario.h"

namespace {
constexpr const char *HARNESS = "scenario_read";

std::string Outcome(const std::string &Text, const std::vector<std::string> &Settings) {
  try {
    scenario::ReadScenario(Text, Settings);
    return "read";
  } catch (const scenario::ScenarioError &E) {
    return std::string("refused: ") + E.what();
  } catch (const std::exception &E) {
    fuzz::Fail(HARNESS, std::string("an exception other than ScenarioError: ") + E.what());
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::Reader In(Data, Size);
  std::vector<std::string> Settings;
  for (unsigned I = 0, N = In.U8() % 4; I < N; I++) {
    const fuzz::Bytes S = In.Blob(200);
    Settings.emplace_back(S.begin(), S.end());
  }
  const fuzz::Bytes Rest = In.Rest();
  const std::string Text(Rest.begin(), Rest.end());
  const std::string First = Outcome(Text, Settings);
  FUZZ_CHECK(HARNESS, Outcome(Text, Settings) == First, "two readings differ: " + First);
  return 0;
}
