// `isr image map ROM -o MAP.svg [--sweep]`: the flash map as an SVG picture.
#include "tools/image_tools/flash_map.h"
#include "tools/image_tools/image_error.h"
#include "tools/isr/image_commands.h"

namespace isr {

void AddImageMap(CLI::App &Image, CommandRun &Run) {
  struct Flags {
    CheckFlags Check;
    std::string Output;
    bool Sweep = false;
  };
  auto F = std::make_shared<Flags>();
  CLI::App *C = Image.add_subcommand("map", "draw the flash part's volumes and ROM layout areas as SVG");
  C->add_option("ROM", F->Check.Rom, "flash image (the whole part, ending at 4 GB)")->required();
  C->add_option("-o,--output", F->Output, "the SVG file to write")->required();
  C->add_flag("--sweep", F->Sweep, "colour each band by the verdict its damage gives (needs --fv-network)");
  C->add_option("--fv-network", F->Check.FvNetwork, "the FV_NETWORK PCD, for --sweep");
  C->add_option("--bios-base", F->Check.BiosBase, "BIOS region base as a flash linear address, for --sweep");
  C->add_option("--bfv", F->Check.BootVolume, "address of the boot firmware volume");
  C->callback([F, &Run] {
    Run = [F] {
      return Guarded("image map", [F] {
        const auto Bytes = ReadInputFile(F->Check.Rom);
        const image_tools::Inspection I = image_tools::Inspect(Bytes);
        // What inspect refuses, map refuses: a picture of a malformed image would look sound.
        if (!I.Problems.empty()) {
          PrintProblems("image map", I);
          return EXIT_BAD_INPUT;
        }
        std::optional<uint32_t> Boot;
        if (!F->Check.BootVolume.empty()) Boot = ParseNumber("--bfv", F->Check.BootVolume);
        const std::optional<std::vector<RomArea>> Areas = ModuleList(Bytes, I, Boot);
        std::optional<image_tools::SweepResult> Sweep;
        if (F->Sweep) {
          if (F->Check.FvNetwork.empty()) throw image_tools::InputError("--sweep needs --fv-network");
          Sweep = image_tools::Sweep(Bytes, CheckOptionsOf(F->Check));
        }
        WriteOutputFile(F->Output, image_tools::RenderFlashMap(I, Areas, Sweep ? &*Sweep : nullptr, &Bytes));
        return EXIT_AS_EXPECTED;
      });
    };
  });
}

}  // namespace isr
