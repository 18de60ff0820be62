// The subcommands of `isr`. Each lives in its own file and adds itself to the program
// here; main.cpp calls every Add function once and runs the one the user chose.
#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

namespace isr {

// What a subcommand runs once the options are parsed; its result is the exit status.
using CommandRun = std::function<int()>;

// Exit statuses shared by every subcommand.
constexpr int EXIT_AS_EXPECTED = 0;   // ran, and the answer is the one asked for (or none asked)
constexpr int EXIT_OTHER_ANSWER = 1;  // ran, and the answer differs from --expect (or "recovery")
constexpr int EXIT_BAD_INPUT = 2;     // a file, field or option it cannot use

// Registers one subcommand on App and returns through Run what it does when chosen.
using CommandAdder = void (*)(CLI::App &App, CommandRun &Run);

void AddImageCommand(CLI::App &App, CommandRun &Run);  // image inspect|check|sweep|map|build
void AddCmosCommand(CLI::App &App, CommandRun &Run);   // cmos decode
void AddBootCommand(CLI::App &App, CommandRun &Run);   // boot
void AddQemuCommand(CLI::App &App, CommandRun &Run);   // qemu
void AddFfsCommand(CLI::App &App, CommandRun &Run);    // ffs rom-layout|rebase

// What --version prints: the git revision and the XIP module's flash bytes.
std::string VersionText();

}  // namespace isr
