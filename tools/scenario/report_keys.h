// The bytes a keyboard controller served, as a reader wants them: set-1 make and break
// codes by key ("1D Ctrl pressed", "E0 C7 Home released (cursor block)"), the E0 prefix
// joined to the byte it extends, and bytes that entered the controller before
// translation was turned on marked as the set-2 bytes they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenario {

inline constexpr uint8_t SET1_EXTENDED = 0xE0;  // the prefix of the extended keys' codes

struct KeyByte {
  uint8_t Value;
  bool Set2;  // untranslated
};

std::string KeyBytesText(const std::vector<KeyByte> &Bytes);

}  // namespace scenario
