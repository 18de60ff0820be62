// Where the build put the emulated machine's artifacts (flash image, the module's PE32
// image and FFS file): tools/emu_image/ of the build tree this test program belongs to,
// or the folder named by ISR_EMU_DIR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace emu {

std::string ArtifactPath(const std::string &Name);
// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadArtifact(const std::string &Name);

}  // namespace emu
