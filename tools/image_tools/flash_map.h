// The flash map: the part as integrators draw it, highest address at the top, an address
// ruler, the flash descriptor's regions of a whole SPI part, the volumes and the ROM
// layout's areas in columns, each a band with its name, size and address. Bands that
// share bytes (an area nested in another, the layout file in its volume) stand side by
// side; stretches no volume or area covers fold into a marked gap, and every band is as
// tall as its label needs, so the picture is not to scale but legible at any part size.
// Areas marked for validation have a thick border. With a sweep, each band takes the
// colour of what its damage gives: green where the module catches it (recovery), the
// warning colours where it goes unnoticed (the darker where it also costs the ROM area
// list). Plain SVG.
#pragma once

#include <optional>
#include <string>

#include "tools/image_tools/inspect.h"
#include "tools/image_tools/sweep.h"

namespace image_tools {

// Areas: the ROM area list the module builds (none: the inspector's reading of the table).
// Image, when given, tells erased gaps from other ones.
std::string RenderFlashMap(const Inspection &I, const std::optional<std::vector<RomArea>> &ModuleAreas,
                           const SweepResult *Sweep = nullptr, const Bytes *Image = nullptr);

}  // namespace image_tools
