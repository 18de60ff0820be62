// What the image tools answer for input they cannot use: a message that names where in
// the input (byte offset or line) the fault lies.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace image_tools {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "0x1234" style numbers for messages.
std::string Hex(uint64_t Value, int Digits = 0);

}  // namespace image_tools
