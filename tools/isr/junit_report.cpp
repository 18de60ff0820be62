#include "tools/isr/junit_report.h"

#include <filesystem>

namespace isr {

namespace {
// Text for an attribute or element: markup characters as entities; control characters,
// which XML 1.0 cannot hold, as blanks.
std::string Escaped(const std::string &Text) {
  std::string Out;
  for (const char C : Text) {
    switch (C) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      case '\'': Out += "&apos;"; break;
      default: Out += static_cast<unsigned char>(C) < 0x20 && C != '\n' && C != '\t' ? ' ' : C;
    }
  }
  return Out;
}

std::string Joined(const std::vector<std::string> &Lines) {
  std::string Out;
  for (const std::string &L : Lines) Out += (Out.empty() ? "" : "\n") + L;
  return Out;
}

// A case is named by its file; its class is the file's folder, so that files of one name
// in two folders stay apart.
std::string TestCase(const std::string &Suite, const BootRun &Run) {
  const std::filesystem::path Path(Run.Name);
  const std::string Folder = Path.parent_path().string();
  const std::string Class = Folder.empty() ? Suite : Folder;
  std::string Out = "    <testcase classname=\"" + Escaped(Class) + "\" name=\"" + Escaped(Path.filename().string()) +
                    "\" file=\"" + Escaped(Run.Name) + "\"";
  if (Run.Refusal) {
    return Out + ">\n      <error type=\"refused\" message=\"" + Escaped(*Run.Refusal) + "\"/>\n    </testcase>\n";
  }
  if (!Run.Unmet.empty()) {
    return Out + ">\n      <failure type=\"unexpected answer\" message=\"" + Escaped(Run.Unmet.front()) + "\">" +
           Escaped(Joined(Run.Unmet)) + "</failure>\n      <system-out>" + Escaped(Outcome(*Run.Report)) +
           "</system-out>\n    </testcase>\n";
  }
  return Out + "/>\n";
}
}  // namespace

std::string JunitXml(const std::string &SuiteName, const std::vector<BootRun> &Runs) {
  size_t Failures = 0;
  size_t Errors = 0;
  for (const BootRun &R : Runs) {
    Errors += R.Refusal.has_value();
    Failures += !R.Refusal && !R.Unmet.empty();
  }
  const std::string Counts = "tests=\"" + std::to_string(Runs.size()) + "\" failures=\"" +
                             std::to_string(Failures) + "\" errors=\"" + std::to_string(Errors) + "\"";
  std::string Out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites " + Counts + ">\n  <testsuite name=\"" +
                    Escaped(SuiteName) + "\" " + Counts + ">\n";
  for (const BootRun &R : Runs) Out += TestCase(SuiteName, R);
  return Out + "  </testsuite>\n</testsuites>\n";
}

}  // namespace isr
