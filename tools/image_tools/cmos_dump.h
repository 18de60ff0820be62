// CMOS dumps as field tools write them. A technician's evidence of the boot records comes
// from whatever was at hand: the bytes themselves (a binary dump of the upper bank or of
// both banks), a hex dump of those bytes (xxd, xxd -p, hexdump -C, od, nvramtool -x), the
// emulated board's "EMU: cmos" console lines, or isr boot's own report. Each is read back
// into the upper bank by index, and the reader says which form it took the dump to be.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace image_tools {

constexpr size_t UPPER_BANK_SIZE = 256;

// The upper bank by index; none where the dump holds no byte.
using CmosBank = std::array<std::optional<uint8_t>, UPPER_BANK_SIZE>;

struct CmosDump {
  CmosBank Bank{};
  std::string Form;   // the tool or layout the dump was read as: "hexdump -C", "raw bytes", ...
  std::string Holds;  // what of the banks it holds: "256 bytes: both banks, ..."
};

// Throws InputError naming the line (text) or the size (bytes) it cannot use; a dump of
// the lower bank alone, as /dev/nvram gives, is refused with what it holds instead.
CmosDump ReadCmosDump(const std::vector<uint8_t> &Dump);

}  // namespace image_tools
