// The scan of a message text: entry markers, the bracketed GUID text and its digest.
// Texts are passed in buffers of exactly their length, without a terminator, so a read
// past the text shows up under AddressSanitizer.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "recorder/debug_log.h"

namespace {

using Digest = std::array<uint8_t, 5>;

// Exactly the characters of Text, nothing after them.
std::vector<CHAR8> Unterminated(const std::string &Text) { return {Text.begin(), Text.end()}; }

Digest DigestOf(const std::string &Text) {
  const std::vector<CHAR8> Buffer = Unterminated(Text);
  Digest D;
  D.fill(0xCC);
  DigestGuidText(Buffer.data(), static_cast<UINT32>(Buffer.size()), D.data());
  return D;
}

TEST(EntryMarkers, CaseBlanksAndExactPunctuation) {
  struct Case {
    std::string Text;
    bool Entry;
    bool CoreEntry;
  };
  const Case Cases[] = {
      {"Switch to recovery mode\n", false, false},
      {"", false, false},
      {"Foo.ENTRY([x])", true, false},
      {"foo.entry(", true, false},
      {"Foo.EnTrY(", true, false},
      {".ENTRY(", true, false},                 // at the start
      {"Module entry.ENTRY(", true, false},     // at the very end
      {"Foo. ENTRY(", false, false},            // blank after the dot
      {"Foo.ENTRY (", false, false},            // blank before the parenthesis
      {"Foo.ENTRY", false, false},
      {"Foo,ENTRY(", false, false},
      {"Foo\x0E" "ENTRY(", false, false},       // 0x0E | 0x20 is ".": punctuation is exact
      {"Foo.ENTRY\x08", false, false},          // 0x08 | 0x20 is "("
      {"Foo.ENTR.ENTRY(", true, false},         // a partial match, then the marker
      {"PEICORE.ENTRY(", true, true},
      {"PeiCore.Entry([g])", true, true},
      {"xxpeicore.entry(", true, true},
      {"PeiCore .Entry(", true, false},         // blank before the dot: only an entry
      {"PeiCor.Entry(", true, false},
      {"PEICORE.ENTRY", false, false},
  };
  for (const Case &C : Cases) {
    const std::vector<CHAR8> Text = Unterminated(C.Text);
    const UINT32 Length = static_cast<UINT32>(Text.size());
    EXPECT_EQ(HasEntryMarker(Text.data(), Length), C.Entry) << '"' << C.Text << '"';
    EXPECT_EQ(HasCoreEntryMarker(Text.data(), Length), C.CoreEntry) << '"' << C.Text << '"';
  }
}

TEST(EntryMarkers, MarkerCutByTheLengthIsNotSeen) {
  const std::string Text = "PeiCore.ENTRY(";
  for (UINT32 Length = 0; Length < Text.size(); Length++) {
    const std::vector<CHAR8> Cut = Unterminated(Text.substr(0, Length));
    EXPECT_EQ(HasCoreEntryMarker(Cut.data(), Length), FALSE) << Length;
    EXPECT_EQ(HasEntryMarker(Cut.data(), Length), FALSE) << Length;
  }
}

TEST(HexDigit, DigitsSetTheValueAnythingElseLeavesIt) {
  struct Case {
    CHAR8 Character;
    uint8_t Expected;  // 0xAA: left as it was
  };
  const Case Cases[] = {{'0', 0},    {'9', 9},    {'A', 10},   {'F', 15},   {'a', 10},
                        {'f', 15},   {'G', 0xAA}, {'g', 0xAA}, {'/', 0xAA}, {':', 0xAA},
                        {'@', 0xAA}, {'`', 0xAA}, {' ', 0xAA}, {'-', 0xAA}, {'\0', 0xAA},
                        {static_cast<CHAR8>(0xC1), 0xAA}};
  for (const Case &C : Cases) {
    UINT8 Value = 0xAA;
    HexDigitValue(C.Character, &Value);
    EXPECT_EQ(Value, C.Expected) << "character 0x" << std::hex << (C.Character & 0xFF);
  }
}

TEST(GuidDigest, LeadingFourBytesThenTheSumOfAllSixteen) {
  struct Case {
    std::string Text;
    Digest Expected;
  };
  const Case Cases[] = {
      {"PEICORE.ENTRY([00112233-4455-6677-8899-AABBCCDDEEFF])", {0x00, 0x11, 0x22, 0x33, 0xF8}},
      {"x.entry([00112233-4455-6677-8899-aabbccddeeff])", {0x00, 0x11, 0x22, 0x33, 0xF8}},
      {"[F13DA2ED-6AFB-45CC-BF72-55435904C568]", {0xF1, 0x3D, 0xA2, 0xED, 0x86}},
      // A bracketed name whose "]" is not 37 characters on is passed over.
      {"[Main] Foo.ENTRY([00112233-4455-6677-8899-AABBCCDDEEFF])", {0x00, 0x11, 0x22, 0x33, 0xF8}},
      // Only the brackets' distance is checked: 36 digits without hyphens give 16 pairs.
      {"[012345678901234567890123456789012345]", {0x01, 0x23, 0x45, 0x67, 0x0C}},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(DigestOf(C.Text), C.Expected) << C.Text;
  }
}

// Texts without a GUID text in brackets, or with characters that are not hex digits
// inside them, give defined digests and no read outside the text.
TEST(GuidDigest, MissingOrMalformedGuidTextGivesDefinedBytes) {
  struct Case {
    const char *What;
    std::string Text;
    Digest Expected;
  };
  const std::string Guid = "00112233-4455-6677-8899-AABBCCDDEEFF";
  const Case Cases[] = {
      {"no brackets", "Foo.ENTRY(", {0, 0, 0, 0, 0}},
      {"empty text", "", {0, 0, 0, 0, 0}},
      {"closing bracket past the text", "Foo.ENTRY([" + Guid, {0, 0, 0, 0, 0}},
      {"closing bracket one short", "[" + Guid.substr(1) + "]", {0, 0, 0, 0, 0}},
      // A non-hex character gives a 0 nibble, not the nibble before it.
      {"non-hex low nibble", "[0011223X-4455-6677-8899-AABBCCDDEEFF]", {0x00, 0x11, 0x22, 0x30, 0xF5}},
      {"non-hex high nibble", "[0011X233-4455-6677-8899-AABBCCDDEEFF]", {0x00, 0x11, 0x02, 0x33, 0xD8}},
      {"all blanks", "[" + std::string(36, ' ') + "]", {0, 0, 0, 0, 0}},
      // Hyphens after every pair use up the brackets after twelve bytes; the last four
      // pairs would lie past the "]" and give 0 (sum of 0x00..0xBB by 0x11 is 0x462).
      {"hyphen after every pair", "[00-11-22-33-44-55-66-77-88-99-AA-BB-]", {0x00, 0x11, 0x22, 0x33, 0x62}},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(DigestOf(C.Text), C.Expected) << C.What;
  }
}

}  // namespace
