// `isr image`: the flash-image tools (inspect, check, sweep, map, build), and what they
// share: input files, numbers in options, the check options.
#include <fstream>
#include <iostream>

#include "tools/image_tools/image_error.h"
#include "tools/image_tools/input_file.h"
#include "tools/isr/image_commands.h"

namespace isr {

std::vector<uint8_t> ReadInputFile(const std::string &Path, uint64_t MaxSize) {
  return image_tools::ReadInputFile(Path, MaxSize);
}

// Text may hold raw image bytes, as image build passes them, hence binary mode. An existing file
// is replaced.
void WriteOutputFile(const std::string &Path, const std::string &Text) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Text;
  if (!Out) throw image_tools::InputError("cannot write " + Path);
}

int Guarded(const std::string &Command, const std::function<int()> &Body) {
  try {
    return Body();
  } catch (const image_tools::InputError &E) {
    std::cerr << "isr: " << Command << ": " << E.what() << "\n";
    return EXIT_BAD_INPUT;
  } catch (const std::bad_alloc &) {
    std::cerr << "isr: " << Command << ": out of memory\n";
    return EXIT_BAD_INPUT;
  } catch (const std::exception &E) {
    // Whatever a library throws on input it cannot take ends here, not in an abort.
    std::cerr << "isr: " << Command << ": " << E.what() << "\n";
    return EXIT_BAD_INPUT;
  }
}

uint32_t ParseNumber(const std::string &Option, const std::string &Text) {
  size_t End = 0;
  unsigned long long Value = 0;
  try {
    Value = std::stoull(Text, &End, 0);
  } catch (const std::exception &) {
    // Text that stoull refuses, or a value too large for it, ends up here. With End at 0 the test
    // below rejects it like other bad text.
    End = 0;
  }
  // End must reach the last character, which refuses "12k". The sign needs its own test because
  // stoull accepts a minus and wraps: "-18446744073709551615" would come out as 1. The test for
  // empty text comes first so that Text[0] is read only when there is one.
  if (Text.empty() || End != Text.size() || Value > 0xFFFFFFFFull || Text[0] == '-') {
    throw image_tools::InputError(Option + " " + Text + ": not a 32-bit number (decimal or 0x hex)");
  }
  return static_cast<uint32_t>(Value);
}

void AddCheckFlags(CLI::App &Command, CheckFlags &Flags) {
  Command.add_option("ROM", Flags.Rom, "flash image (the whole part, ending at 4 GB)")->required();
  Command.add_option("--fv-network", Flags.FvNetwork,
                     "the FV_NETWORK PCD: address of its volume header (the PCD is not in the image)")
      ->required();
  Command.add_option("--bios-base", Flags.BiosBase,
                     "BIOS region base as a flash linear address (default: the flash descriptor's BIOS "
                     "region, else the image's top 16 MB)");
  Command.add_option("--bfv", Flags.BootVolume,
                     "address of the boot firmware volume (default: the volume holding the reset vector)");
  Command.add_flag("--json", Flags.Json, "print JSON");
  Command.add_flag("--strict", Flags.Strict,
                   "exit 1 also when damage to FV_NETWORK, a marked area or the boot volume goes unnoticed");
}

// An optional value stays unset when its flag is empty. Sweep relies on that: it picks the boot
// volume itself only when none is set.
image_tools::CheckOptions CheckOptionsOf(const CheckFlags &Flags) {
  image_tools::CheckOptions Options;
  Options.FvNetwork = ParseNumber("--fv-network", Flags.FvNetwork);
  if (!Flags.BiosBase.empty()) Options.BiosBase = ParseNumber("--bios-base", Flags.BiosBase);
  if (!Flags.BootVolume.empty()) Options.BootVolume = ParseNumber("--bfv", Flags.BootVolume);
  return Options;
}

void AddImageCommand(CLI::App &App, CommandRun &Run) {
  CLI::App *Image = App.add_subcommand("image", "inspect, check, sweep, map or build a flash image");
  Image->require_subcommand(1);
  AddImageInspect(*Image, Run);
  AddImageCheck(*Image, Run);
  AddImageSweep(*Image, Run);
  AddImageMap(*Image, Run);
  AddImageBuild(*Image, Run);
}

}  // namespace isr
