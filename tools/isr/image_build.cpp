// `isr image build LAYOUT.json -o ROM [--input NAME=PATH]...`: a flash image from its
// flash layout (docs/layout.md), the bytes of named inputs (code, a PE32 module) read
// from the files given.
#include <iostream>

#include "tools/flash_image/layout_file.h"
#include "tools/image_tools/flash_part.h"
#include "tools/image_tools/image_error.h"
#include "tools/isr/image_commands.h"

namespace isr {

void AddImageBuild(CLI::App &Image, CommandRun &Run) {
  struct Flags {
    std::string Layout;
    std::string Output;
    std::vector<std::string> Inputs;
  };
  auto F = std::make_shared<Flags>();
  CLI::App *C = Image.add_subcommand("build", "build a flash image from a JSON layout");
  C->add_option("LAYOUT", F->Layout, "flash layout (JSON, docs/layout.md)")->required();
  C->add_option("-o,--output", F->Output, "the image to write")->required();
  C->add_option("--input", F->Inputs, "NAME=PATH: the bytes of an input the layout names");
  C->callback([F, &Run] {
    Run = [F] {
      return Guarded("image build", [F] {
        flash_image::LayoutInputs Inputs;
        for (const std::string &Item : F->Inputs) {
          const size_t Equals = Item.find('=');
          if (Equals == std::string::npos || Equals == 0) {
            throw image_tools::InputError("--input " + Item + ": NAME=PATH is expected");
          }
          Inputs[Item.substr(0, Equals)] = ReadInputFile(Item.substr(Equals + 1));
        }
        const std::vector<uint8_t> Text = ReadInputFile(F->Layout, image_tools::MAX_TEXT_FILE);
        try {
          const flash_image::Layout L = flash_image::ParseLayout(std::string(Text.begin(), Text.end()));
          const flash_image::Image Built = flash_image::BuildLayout(L, Inputs);
          image_tools::RequireFlashPartSize(Built.Size());  // what every other command takes
          WriteOutputFile(F->Output, std::string(Built.Data().begin(), Built.Data().end()));
        } catch (const flash_image::LayoutError &E) {
          throw image_tools::InputError(F->Layout + ": " + E.what());
        }
        return EXIT_AS_EXPECTED;
      });
    };
  });
}

}  // namespace isr
