/*
 * Rebuilds a structured report from the console text in one pass over its lines. Lines starting
 * with "EMU: " are records, told apart by their first words; other lines are messages, kept in
 * order and also given to the current call. Steps of the entry point and of the calls share one
 * reader, which adds to the same CallReport line by line. A record of an unknown kind is skipped,
 * but a malformed number throws.
 */
#include "tools/qemu/boot_report.h"

#include <sstream>

namespace qemu {
namespace {

using Words = std::vector<std::string>;

// Base 0 lets the prefix choose: "0x10" is 16 and "10" is 10.
uint32_t Number(const std::string &Text) { return static_cast<uint32_t>(std::stoul(Text, nullptr, 0)); }

Words Split(const std::string &Text) {
  std::istringstream In(Text);
  Words Out;
  for (std::string Word; In >> Word;) Out.push_back(Word);
  return Out;
}

// The words after a step's name: "installed GUID", "status code type T value V", or
// "status S ticks T stack N [path P]".
void ReadStep(const Words &W, size_t At, CallReport &Call) {
  // The "status code" form must be tested before the pairs below, since both begin with "status".
  // In "status code type 1 value 2" the numbers stand 3 and 5 words after At.
  if (At + 1 < W.size() && W[At] == "installed") {
    Call.Installed.push_back(W[At + 1]);
  } else if (At + 2 < W.size() && W[At] == "install" && W[At + 1] == "refused") {
    Call.InstallsRefused.push_back(Number(W[At + 2]));
  } else if (At + 5 < W.size() && W[At] == "status" && W[At + 1] == "code") {
    Call.StatusCodes.push_back({Number(W[At + 3]), Number(W[At + 5])});
  } else {
    // Words are read as key and value pairs; an unknown key is skipped with its value, and a key
    // without a value is ignored.
    for (size_t Index = At; Index + 1 < W.size(); Index += 2) {
      const std::string &Key = W[Index];
      if (Key == "status") Call.Status = Number(W[Index + 1]);
      else if (Key == "ticks") Call.Ticks = Number(W[Index + 1]);
      else if (Key == "stack") Call.StackBytes = Number(W[Index + 1]);
      else if (Key == "path") Call.BootPath = Number(W[Index + 1]);
    }
  }
}

}  // namespace

BootReport ParseBootReport(const std::string &Console) {
  BootReport Report;
  Report.Cmos.fill(-1);
  std::istringstream Lines(Console);
  std::string Line;
  // It points into Report.Calls, whose resize may move the elements, so each call line sets it
  // again.
  CallReport *Current = nullptr;  // the call whose messages arrive now
  while (std::getline(Lines, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();  // the console may end lines CR LF
    if (Line.rfind("EMU: ", 0) != 0) {
      Report.Messages.push_back(Line);
      if (Current != nullptr) Current->Messages.push_back(Line);
      continue;
    }
    // Warnings and failures are cut from the raw line, before splitting, which keeps the spacing
    // of their text.
    if (Line.rfind("EMU: warning: ", 0) == 0) {
      Report.Warnings.push_back(Line.substr(14));
      continue;
    }
    if (Line.rfind("EMU: failed: ", 0) == 0) {
      Report.Failure = Line.substr(13);
      continue;
    }
    const Words W = Split(Line.substr(5));
    if (W.empty()) continue;
    if (W[0] == "done") {
      Report.Done = true;
    } else if (W[0] == "dispatched" && W.size() >= 7) {
      // dispatched GUID at ADDRESS (in place | copied to RAM) entry ADDRESS
      Report.Dispatched.push_back({W[1], Number(W[3]), W[4] == "in", Number(W.back())});
    } else if (W[0] == "not" && W.size() >= 3 && W[1] == "dispatched") {
      // not dispatched GUID: REASON
      std::string Name = W[2];
      if (Name.back() == ':') Name.pop_back();
      // The search starts at the name because "EMU: " itself holds a colon and a space.
      const size_t Reason = Line.find(": ", Line.find(Name));
      Report.NotDispatched.push_back({Name, Reason == std::string::npos ? "" : Line.substr(Reason + 2)});
    } else if (W[0] == "module" && W.size() == 6 && W[1] == "linked") {
      Report.LinkedEntry = Number(W[5]);
    } else if (W[0] == "ModuleEntry") {
      if (!Report.Entry) Report.Entry.emplace();
      // Messages after this line belong to no call until the next call line.
      Current = nullptr;
      ReadStep(W, 1, *Report.Entry);
    } else if (W[0] == "call" && W.size() > 2) {
      const size_t Index = std::stoul(W[1]);
      // Calls count from 1, so "call 2" needs two elements and fills the one at index 1.
      if (Report.Calls.size() < Index) Report.Calls.resize(Index);
      Current = &Report.Calls[Index - 1];
      if (W[2] != "begins") ReadStep(W, 2, *Current);
    } else if (W[0] == "kbc" && W.size() == 4) {
      Report.KeyboardCommandByte = static_cast<uint8_t>(std::stoul(W[3], nullptr, 16));
    } else if (W[0] == "cmos" && W.size() > 1) {
      // The words are hexadecimal without a prefix: "cmos 80 12 34" puts 0x12 at index 128 and
      // 0x34 at 129. Bytes past index 255 are dropped.
      uint32_t Index = static_cast<uint32_t>(std::stoul(W[1], nullptr, 16));
      for (size_t Byte = 2; Byte < W.size() && Index < 256; Byte++) {
        Report.Cmos[Index++] = static_cast<int>(std::stoul(W[Byte], nullptr, 16));
      }
    }
  }
  return Report;
}

}  // namespace qemu
