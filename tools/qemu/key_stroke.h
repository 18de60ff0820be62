// Keys for QEMU's keyboard queue, which runs on the machine's virtual clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qemu {

// One send-key command: the keys pressed HoldMs apart and released in reverse order
// HoldMs apart, the queue free HoldMs after the last release. No keys: a pause of
// 2 * HoldMs (a key no keyboard has, pressed and released).
struct KeyStroke {
  std::vector<std::string> Keys;  // QEMU key names ("ctrl", "home", "kp_7", ...)
  uint32_t HoldMs = 10;
  bool operator==(const KeyStroke &) const = default;
};

}  // namespace qemu
