// isr: the command-line tool of the IsRecovery module for firmware integrators: boot a
// described platform, check a flash image, decode the CMOS boot records.
#include <iostream>
#include <optional>

#include "tools/isr/commands.h"
#include "tools/scenario/json_fields.h"

namespace {

// Every subcommand, in the order `isr --help` lists them.
constexpr isr::CommandAdder COMMANDS[] = {
    isr::AddBootCommand,
    isr::AddQemuCommand,
    isr::AddImageCommand,
    isr::AddFfsCommand,
    isr::AddCmosCommand,
};

// "isr: " and the subcommands chosen so far ("isr: image: "), as every message starts.
std::string MessageStart(const CLI::App *App) {
  std::string Path;
  for (; App != nullptr && App->get_parent() != nullptr; App = App->get_parent()) Path = App->get_name() + ": " + Path;
  return "isr: " + Path;
}

// The first word of Argv that names no subcommand or option where one is looked for
// ("isr bot", "isr boot --jsn"), with the names closest to it; none when every word is
// known, and CLI11 then says what else is wrong.
std::optional<std::string> UnknownWord(CLI::App &App, int Argc, char **Argv) {
  CLI::App *At = &App;
  for (int I = 1; I < Argc; I++) {
    const std::string Word = Argv[I];
    if (Word == "--") return std::nullopt;
    if (Word.rfind("--", 0) == 0) {
      const std::string Name = Word.substr(0, Word.find('='));
      if (At->get_option_no_throw(Name) != nullptr || Name == "--help") continue;
      std::vector<std::string> Known;
      for (const CLI::Option *O : At->get_options()) {
        for (const std::string &Long : O->get_lnames()) Known.push_back("--" + Long);
      }
      return MessageStart(At) + "unknown option " + Name + scenario::Suggestion(Name, Known);
    }
    if (Word[0] == '-' || At->get_subcommands({}).empty()) continue;
    CLI::App *Sub = nullptr;
    std::vector<std::string> Known;
    for (CLI::App *S : At->get_subcommands({})) {
      Known.push_back(S->get_name());
      if (S->check_name(Word)) Sub = S;
    }
    if (Sub == nullptr) return MessageStart(At) + "unknown command '" + Word + "'" + scenario::Suggestion(Word, Known);
    At = Sub;
  }
  return std::nullopt;
}

}  // namespace

int main(int Argc, char **Argv) {
  CLI::App App{"isr: the IsRecovery module's workbench and field tools", "isr"};
  App.require_subcommand(1);
  App.set_version_flag("--version", isr::VersionText, "print the module build identity and exit");
  isr::CommandRun Run;
  for (const isr::CommandAdder Add : COMMANDS) {
    if (Add != nullptr) Add(App, Run);
  }
  try {
    App.parse(Argc, Argv);
  } catch (const CLI::CallForHelp &E) {
    return App.exit(E);
  } catch (const CLI::CallForAllHelp &E) {
    return App.exit(E);
  } catch (const CLI::CallForVersion &E) {
    return App.exit(E);
  } catch (const CLI::ParseError &E) {
    // Every message on one line, prefixed like the tool's own.
    const std::optional<std::string> Unknown = UnknownWord(App, Argc, Argv);
    std::cerr << (Unknown ? *Unknown : "isr: " + std::string(E.what())) << " (isr --help lists what it takes)\n";
    return isr::EXIT_BAD_INPUT;
  }
  return Run ? Run() : isr::EXIT_BAD_INPUT;
}
