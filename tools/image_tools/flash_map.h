// The flash map: the part as integrators draw it, highest address at the top, an address
// ruler, the volumes in one column and the ROM layout's areas in the next, each a band
// with its name, address and size; areas marked for validation drawn apart. With a
// sweep, each band takes the colour of the verdict its damage gives. Plain SVG.
#pragma once

#include <optional>
#include <string>

#include "tools/image_tools/inspect.h"
#include "tools/image_tools/sweep.h"

namespace image_tools {

// Areas: the ROM area list the module builds (none: the inspector's reading of the table).
std::string RenderFlashMap(const Inspection &I, const std::optional<std::vector<RomArea>> &ModuleAreas,
                           const SweepResult *Sweep = nullptr);

}  // namespace image_tools
