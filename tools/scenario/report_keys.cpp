/*
 * Writes a list of key bytes as readable text, such as "E0 1C keypad Enter pressed". KeyBytesText
 * walks the list, groups neighbouring set 2 bytes and joins a prefix to the byte after it, while
 * Set1Name names the key and its action.
 */
#include "tools/scenario/report_keys.h"

#include <cstdio>

namespace scenario {

namespace {
// Set on release: 0x1C is Enter pressed, 0x9C Enter released.
constexpr uint8_t SET1_BREAK = 0x80;

struct Key {
  uint8_t Make;
  const char *Name;          // without the prefix
  const char *ExtendedName;  // after E0, or nullptr
};
// The keys the recovery hot key and the scenario files use, and a few neighbours.
constexpr Key KEYS[] = {
    {0x01, "Escape", nullptr},        {0x11, "W", nullptr},           {0x1C, "Enter", "keypad Enter"},
    {0x1D, "Ctrl", "right Ctrl"},     {0x1E, "A", nullptr},           {0x25, "K", nullptr},
    {0x2A, "left Shift", nullptr},    {0x38, "Alt", "right Alt"},     {0x39, "Space", nullptr},
    {0x47, "keypad 7/Home", "Home (cursor block)"},
};
// Keyboard replies, which are no key.
constexpr uint8_t REPLIES[] = {0xAA, 0xFA, 0xFC, 0xFE, 0xFF};

std::string Byte(uint8_t Value) {
  char Text[4];
  snprintf(Text, sizeof(Text), "%02X", Value);
  return Text;
}

std::string Set1Name(uint8_t Value, bool Extended) {
  // Must come before the break bit is stripped, or 0xAA would read as left Shift released. After a
  // prefix the byte is taken as a key.
  for (uint8_t Reply : REPLIES) {
    if (!Extended && Value == Reply) return "keyboard reply";
  }
  const uint8_t Make = Value & ~SET1_BREAK;
  const char *Action = (Value & SET1_BREAK) != 0 ? " released" : " pressed";
  for (const Key &K : KEYS) {
    if (K.Make != Make) continue;
    if (Extended && K.ExtendedName != nullptr) return K.ExtendedName + std::string(Action);
    return K.Name + std::string(Action);
  }
  return "key " + Byte(Make) + Action;
}
}  // namespace

std::string KeyBytesText(const std::vector<KeyByte> &Bytes) {
  std::string Out;
  for (size_t I = 0; I < Bytes.size(); I++) {
    Out += Out.empty() ? "" : ", ";
    if (Bytes[I].Set2) {
      Out += Byte(Bytes[I].Value);
      while (I + 1 < Bytes.size() && Bytes[I + 1].Set2) Out += " " + Byte(Bytes[++I].Value);
      Out += " (set 2: entered before translation was on)";
      continue;
    }
    // A prefix that ends the list or precedes a set 2 byte has no partner and is printed alone.
    const bool Extended = Bytes[I].Value == SET1_EXTENDED && I + 1 < Bytes.size() && !Bytes[I + 1].Set2;
    if (!Extended) {
      Out += Bytes[I].Value == SET1_EXTENDED ? "E0 (prefix)" : Byte(Bytes[I].Value) + " " + Set1Name(Bytes[I].Value, false);
      continue;
    }
    I++;
    Out += "E0 " + Byte(Bytes[I].Value) + " " + Set1Name(Bytes[I].Value, true);
  }
  return Out;
}

}  // namespace scenario
