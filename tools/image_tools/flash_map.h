// The flash map: the part as integrators draw it, highest address at the top, an address
// ruler, the volumes in one column and the ROM layout's areas in the next, each a band
// with its name, size and address (bands that overlap, such as an area nested in
// another, side by side); areas marked for validation drawn apart. With a sweep, each
// band takes the colour of what its damage gives: recovery, no recovery, or no ROM area
// list (so nothing marked is checked). Plain SVG.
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
