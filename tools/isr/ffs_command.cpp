// `isr ffs`: FFS files for an integrator's own volume build.
//   isr ffs rom-layout AREAS.json -o FILE.ffs       the ROM layout file of an areas file
//   isr ffs rebase FILE.ffs --address ADDR -o OUT    the file's PE32 and TE images rebased to
//                                                    execute in place with the file at ADDR
// Each writes one FFS file, checksums made valid, and says on stdout what it wrote.
#include <iostream>

#include "tools/flash_image/ffs_read.h"
#include "tools/flash_image/layout_file.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/input_file.h"
#include "tools/image_tools/pi_text.h"
#include "tools/isr/image_commands.h"

namespace isr {
namespace {

using image_tools::InputError;

void WriteFfs(const std::string &Path, const flash_image::FfsFile &File, bool ErasePolarity) {
  const flash_image::Bytes Out = flash_image::FileBytes(File, ErasePolarity);
  WriteOutputFile(Path, std::string(Out.begin(), Out.end()));
}

void AddRomLayout(CLI::App &Ffs, CommandRun &Run) {
  struct Flags {
    std::string Areas;
    std::string Output;
  };
  auto F = std::make_shared<Flags>();
  CLI::App *C = Ffs.add_subcommand("rom-layout", "write the ROM layout file of a JSON list of areas");
  C->add_option("AREAS", F->Areas, "areas file (JSON: layout_info and areas, docs/integration.md)")->required();
  C->add_option("-o,--output", F->Output, "the FFS file to write")->required();
  C->callback([F, &Run] {
    Run = [F] {
      return Guarded("ffs rom-layout", [F] {
        const std::vector<uint8_t> Text = ReadInputFile(F->Areas, image_tools::MAX_TEXT_FILE);
        flash_image::Layout L;
        try {
          L = flash_image::ParseAreasFile(std::string(Text.begin(), Text.end()));
        } catch (const flash_image::LayoutError &E) {
          throw InputError(F->Areas + ": " + E.what());
        }
        const flash_image::FfsFile File = flash_image::RomLayoutFileOf(L);
        WriteFfs(F->Output, File, /*ErasePolarity=*/true);
        std::cout << F->Output << ": ROM layout file " << image_tools::GuidText(File.Name) << ", "
                  << L.Areas.size() << " areas, LayoutInfo " << image_tools::Hex(L.LayoutInfo, 1) << ", "
                  << flash_image::FileHeaderSize(File) + File.Data.size() << " bytes\n";
        return EXIT_AS_EXPECTED;
      });
    };
  });
}

void AddRebase(CLI::App &Ffs, CommandRun &Run) {
  struct Flags {
    std::string Input;
    std::string Address;
    std::string Output;
  };
  auto F = std::make_shared<Flags>();
  CLI::App *C = Ffs.add_subcommand("rebase", "rebase the PE32 and TE images of an FFS file to execute in place at an address");
  C->add_option("FFS", F->Input, "the FFS file")->required();
  C->add_option("--address", F->Address, "memory address of the file's first byte (its header) in flash")->required();
  C->add_option("-o,--output", F->Output, "the FFS file to write")->required();
  C->callback([F, &Run] {
    Run = [F] {
      return Guarded("ffs rebase", [F] {
        const uint32_t Address = ParseNumber("--address", F->Address);
        const std::vector<uint8_t> Bytes = ReadInputFile(F->Input);
        bool Polarity = true;
        try {
          const flash_image::FfsFile File = flash_image::RebaseFileAt(flash_image::ReadFfsFile(Bytes, &Polarity), Address);
          WriteFfs(F->Output, File, Polarity);
          std::cout << F->Output << ": " << image_tools::GuidText(File.Name) << " rebased for its header at "
                    << image_tools::Hex(Address, 8) << ", data at "
                    << image_tools::Hex(Address + flash_image::FileHeaderSize(File), 8) << ", "
                    << Bytes.size() << " bytes\n";
        } catch (const std::invalid_argument &E) {
          throw InputError(F->Input + ": " + E.what());
        }
        return EXIT_AS_EXPECTED;
      });
    };
  });
}

}  // namespace

void AddFfsCommand(CLI::App &App, CommandRun &Run) {
  CLI::App *Ffs = App.add_subcommand("ffs", "write FFS files for a volume of your own: the ROM layout file, a rebased module");
  Ffs->require_subcommand(1);
  AddRomLayout(*Ffs, Run);
  AddRebase(*Ffs, Run);
}

}  // namespace isr
