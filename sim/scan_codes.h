// Keyboard scan codes: the set-2 bytes a PS/2 keyboard sends, and the 8042's translation
// of them to set 1, which the controller applies while its command byte asks for it.
#pragma once

#include <cstdint>

namespace sim::set2 {

// Prefixes.
constexpr uint8_t EXTENDED = 0xE0;  // cursor block, right Ctrl and Alt, ...
constexpr uint8_t BREAK = 0xF0;     // the key named next was released

// Make codes of some keys.
constexpr uint8_t CTRL = 0x14;        // left Ctrl; E0 14 is right Ctrl
constexpr uint8_t KEYPAD_HOME = 0x6C;  // keypad 7/Home; E0 6C is the cursor-block Home
constexpr uint8_t LEFT_SHIFT = 0x12;
constexpr uint8_t LEFT_ALT = 0x11;
constexpr uint8_t ESCAPE = 0x76;
constexpr uint8_t KEY_A = 0x1C;
constexpr uint8_t KEY_W = 0x1D;  // set 1 calls Ctrl 0x1D: only translation tells them apart
constexpr uint8_t KEY_K = 0x42;

// The set-1 byte the 8042 delivers for a set-2 byte (the F0 prefix aside, which it folds
// into bit 7 of the next byte). Bytes that no key of a standard keyboard sends, and the
// keyboard's replies (0xFA, 0xAA, ...), pass unchanged.
uint8_t TranslateToSet1(uint8_t Byte);

}  // namespace sim::set2
