// What `isr` says to a command line it cannot use: one line on stderr, prefixed "isr:",
// naming the closest command or option to a mistyped one, and exit status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct BadCommandLine {
  const char *Arguments;
  const char *Said;  // the whole line
};

const BadCommandLine BAD_COMMAND_LINES[] = {
    {"bot", "isr: unknown command 'bot'; did you mean boot? (isr --help lists what it takes)"},
    {"image chek x.rom", "isr: image: unknown command 'chek'; did you mean check? (isr --help lists what it takes)"},
    {"boot --jsn", "isr: boot: unknown option --jsn; did you mean --json? (isr --help lists what it takes)"},
    {"frobnicate", "isr: unknown command 'frobnicate' (isr --help lists what it takes)"},
    {"", "isr: A subcommand is required (isr --help lists what it takes)"},
    {"boot --expect recovry", "isr: --expect: recovry not in {normal,recovery,flash-update} (isr --help lists what it takes)"},
};

TEST(IsrCommandLine, MistakesGetOneLineNamingTheClosestWord) {
  for (const BadCommandLine &Case : BAD_COMMAND_LINES) {
    SCOPED_TRACE(Case.Arguments);
    const std::string Command = std::string(ISR_TOOL) + " " + Case.Arguments + " 2>&1 >/dev/null; echo \"status $?\"";
    FILE *Pipe = popen(Command.c_str(), "r");
    ASSERT_NE(Pipe, nullptr);
    std::string Out;
    char Buffer[512];
    while (fgets(Buffer, sizeof(Buffer), Pipe) != nullptr) Out += Buffer;
    pclose(Pipe);
    EXPECT_EQ(Out, std::string(Case.Said) + "\nstatus 2\n");
  }
}

}  // namespace
