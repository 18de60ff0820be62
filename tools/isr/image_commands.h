// The `image` and `cmos` subcommands of isr and what their files share: reading an
// input file whole, and the exit status an input error gives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/image_tools/check.h"
#include "tools/image_tools/input_file.h"
#include "tools/image_tools/inspect.h"
#include "tools/isr/commands.h"

namespace isr {

void AddImageInspect(CLI::App &Image, CommandRun &Run);
void AddImageCheck(CLI::App &Image, CommandRun &Run);
void AddImageSweep(CLI::App &Image, CommandRun &Run);
void AddImageMap(CLI::App &Image, CommandRun &Run);
void AddImageBuild(CLI::App &Image, CommandRun &Run);

// The whole of a regular file of at most MaxSize bytes (image_tools::ReadInputFile);
// throws image_tools::InputError naming it otherwise.
std::vector<uint8_t> ReadInputFile(const std::string &Path, uint64_t MaxSize = image_tools::MAX_FLASH_FILE);
// Writes Text to Path; throws image_tools::InputError naming it when it cannot.
void WriteOutputFile(const std::string &Path, const std::string &Text);
// Runs Body; an InputError, or any other exception, becomes "isr: <Command>: <message>"
// on one line of stderr and status 2.
int Guarded(const std::string &Command, const std::function<int()> &Body);

// The options check, sweep and map share.
struct CheckFlags {
  std::string Rom;
  std::string FvNetwork;
  std::string BiosBase;    // empty: the default
  std::string BootVolume;  // empty: the default
  bool Json = false;
  bool Strict = false;
};
void AddCheckFlags(CLI::App &Command, CheckFlags &Flags);
// The check options the flags give; throws InputError for a number it cannot read.
image_tools::CheckOptions CheckOptionsOf(const CheckFlags &Flags);
// The ROM area list the module builds from a flash image, none when it builds none or
// the image is no flash image.
std::optional<std::vector<RomArea>> ModuleList(const std::vector<uint8_t> &Bytes, const image_tools::Inspection &I,
                                               std::optional<uint32_t> Boot = std::nullopt);
// What Inspect found malformed, one "isr: <Command>: malformed at ..." line each on stderr.
void PrintProblems(const std::string &Command, const image_tools::Inspection &I);
// "16 MB", "4 KB" or "100 bytes".
std::string SizeText(uint64_t Size);

// A 32-bit number, decimal or 0x-prefixed hex; throws InputError naming the option.
uint32_t ParseNumber(const std::string &Option, const std::string &Text);

}  // namespace isr
