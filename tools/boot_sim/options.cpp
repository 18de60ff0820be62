/*
 * Parses the command line, prints the help and words the scenario summary, all from one table that
 * ties each flag to the Scenario bool it sets. A new row is picked up by all three loops; only
 * --help is handled outside the table. ParseArguments sets the bools before the boot, and
 * DescribeScenario reads them back for the report.
 */
#include "tools/boot_sim/options.h"

#include <iomanip>

namespace boot_sim {

const std::vector<Option> &Options() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Row order is the order of both the help and the summary.
  static const std::vector<Option> TABLE = {
      {"--top-swap", "top swap on",
       "set the top-swap bit (bit 4 of register 0xDC) in 00:1f.0 and in 80:1f.5:\n"
       "recovery",
       &Scenario::TopSwap},
      {"--media-capsule", "media-capsule variable present",
       "create the NVRAM variable KelMediaCapsuleVariableName with one byte of data:\n"
       "flash update, unless a recovery condition is true",
       &Scenario::MediaCapsule},
      {"--corrupt-network", "FV_NETWORK header corrupt",
       "damage the signature of FV_NETWORK (0xFFF80000), the volume its PCD\n"
       "names: recovery, with the FV_NETWORK message",
       &Scenario::CorruptNetwork},
      {"--corrupt-area", "marked ROM area corrupt",
       "damage the signature of FV_MAIN (0xFFF00000), a volume the ROM layout\n"
       "marks for validation: recovery, with the FV-0xFFF00000 message",
       &Scenario::CorruptArea},
      {"--hot-key", "Ctrl+Home held",
       "hold Ctrl+Home on the 8042 keyboard; the recovery hot-key check polls it\n"
       "only when LastBoot cannot be read (--no-last-boot): recovery",
       &Scenario::HotKey},
      {"--no-last-boot", "LastBoot variable absent",
       "remove the NVRAM variable LastBoot, so the recovery hot-key check polls\n"
       "the keyboard (15 polls, about 90 ms, when no key is held)",
       &Scenario::NoLastBoot},
  };
  return TABLE;
}

// S is not cleared first, and flags read before a --help or an unknown option stay set, so use S
// only when the result is Run.
ParseResult ParseArguments(const std::vector<std::string> &Arguments, Scenario &S,
                           std::ostream &Err) {
  for (const std::string &Argument : Arguments) {
    // Arguments are taken left to right and the first help or unknown one decides: "--help
    // --bogus" shows the help, "--bogus --help" is an error.
    if (Argument == "--help" || Argument == "-h") return ParseResult::Help;
    bool Known = false;
    for (const Option &O : Options()) {
      if (Argument == O.Flag) {
        // The pointer to member picks the bool in this S; repeating a flag just sets it again.
        S.*O.Setting = true;
        Known = true;
      }
    }
    if (!Known) {
      Err << "boot_sim: unknown option '" << Argument << "' (see --help)\n";
      return ParseResult::Error;
    }
  }
  return ParseResult::Run;
}

void PrintUsage(std::ostream &Out, const char *Program) {
  Out << "Usage: " << Program << " [OPTION]...\n"
      << "Boots the IsRecovery module on a simulated platform: runs ModuleEntry, locates the\n"
      << "IsRecovery PPI through the stand-in PEI Foundation, calls IsRecovery and prints the\n"
      << "boot path, the conditions that answered, the PPIs and status codes of the decision\n"
      << "and the module's messages (AlwaysFalseCheck leaves no trace and is not listed).\n"
      << "With no option nothing is true: a normal boot.\n\n"
      << "Options:\n";
  for (const Option &O : Options()) {
    // The width applies to the next item only, so it is set for every row. The longest flag,
    // --corrupt-network, has 17 characters and leaves one space.
    Out << "  " << std::left << std::setw(18) << O.Flag;
    for (const char *Line = O.Help; *Line != '\0';) {
      const char *End = Line;
      while (*End != '\0' && *End != '\n') End++;
      Out << std::string(Line, End) << "\n";
      // Steps over a newline but not over the terminator, which keeps the scan inside the string
      // and ends the loop.
      Line = *End == '\n' ? End + 1 : End;
      // Continuation lines start under the first: two leading spaces plus the 18-wide flag column
      // make 20.
      if (*Line != '\0') Out << std::string(20, ' ');
    }
  }
  Out << "  " << std::left << std::setw(18) << "--help" << "show this help\n";
}

std::string DescribeScenario(const Scenario &S) {
  std::string Text;
  // Table order counts, not command-line order: "--hot-key --top-swap" gives "top swap on,
  // Ctrl+Home held".
  for (const Option &O : Options()) {
    if (!(S.*O.Setting)) continue;
    if (!Text.empty()) Text += ", ";
    Text += O.Summary;
  }
  return Text.empty() ? "nothing true" : Text;
}

}  // namespace boot_sim
