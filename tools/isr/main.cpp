// isr: the command-line tool of the IsRecovery module for firmware integrators: boot a
// described platform, check a flash image, decode the CMOS boot records.
#include <iostream>

#include "tools/isr/commands.h"

namespace {

// Every subcommand, in the order `isr --help` lists them.
constexpr isr::CommandAdder COMMANDS[] = {
    isr::AddBootCommand,
    isr::AddQemuCommand,
    isr::AddImageCommand,
    isr::AddFfsCommand,
    isr::AddCmosCommand,
};

}  // namespace

int main(int Argc, char **Argv) {
  CLI::App App{"isr: the IsRecovery module's workbench and field tools"};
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
    App.exit(E);
    return isr::EXIT_BAD_INPUT;
  }
  return Run ? Run() : isr::EXIT_BAD_INPUT;
}
