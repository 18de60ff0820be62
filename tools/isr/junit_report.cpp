#include "tools/isr/junit_report.h"

#include <filesystem>

namespace isr {

namespace {
// Length of the well-formed UTF-8 sequence at Text[I], or 0 (a file name may hold any
// bytes; the document is declared UTF-8).
size_t Utf8Length(const std::string &Text, size_t I) {
  const auto Byte = [&](size_t At) { return static_cast<unsigned char>(Text[At]); };
  const unsigned char Lead = Byte(I);
  const size_t Length = Lead < 0x80 ? 1 : Lead >= 0xC2 && Lead <= 0xDF ? 2 : Lead >= 0xE0 && Lead <= 0xEF ? 3
                                                                       : Lead >= 0xF0 && Lead <= 0xF4 ? 4 : 0;
  if (Length == 0 || I + Length > Text.size()) return 0;
  for (size_t K = 1; K < Length; K++) {
    if ((Byte(I + K) & 0xC0) != 0x80) return 0;
  }
  // Overlong three- and four-byte forms, surrogates and code points past U+10FFFF.
  if ((Lead == 0xE0 && Byte(I + 1) < 0xA0) || (Lead == 0xED && Byte(I + 1) > 0x9F) ||
      (Lead == 0xF0 && Byte(I + 1) < 0x90) || (Lead == 0xF4 && Byte(I + 1) > 0x8F)) {
    return 0;
  }
  return Length;
}

// Text for an attribute or element: markup characters as entities; control characters,
// which XML 1.0 cannot hold, as blanks; bytes that are not UTF-8 as U+FFFD.
std::string Escaped(const std::string &Text) {
  std::string Out;
  for (size_t I = 0; I < Text.size(); I++) {
    const char C = Text[I];
    if (static_cast<unsigned char>(C) >= 0x80) {
      const size_t Length = Utf8Length(Text, I);
      Out += Length == 0 ? std::string("\xEF\xBF\xBD") : Text.substr(I, Length);
      I += Length == 0 ? 0 : Length - 1;
      continue;
    }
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
