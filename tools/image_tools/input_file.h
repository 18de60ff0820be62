// How the tools read a file they are given: a regular file only (a directory, a FIFO or
// a device is refused by its type before it is opened, so nothing blocks or runs
// forever), its size checked against the caller's limit before a byte is read, and
// every failure an InputError that names the file.
//
//   const image_tools::Bytes Rom = image_tools::ReadInputFile(Path, image_tools::MAX_FLASH_FILE);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace image_tools {

// Size limits of the inputs the tools take.
constexpr uint64_t MAX_FLASH_FILE = 128u << 20;  // a flash part: the SPI linear address has 27 bits
constexpr uint64_t MAX_TEXT_FILE = 4u << 20;     // a layout, a CMOS dump, a scenario

// The whole file. Throws InputError, naming Path, for what is not a regular file, a file
// larger than MaxSize, or one that cannot be opened or read.
std::vector<uint8_t> ReadInputFile(const std::string &Path, uint64_t MaxSize);

}  // namespace image_tools
