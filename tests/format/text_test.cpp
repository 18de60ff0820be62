// Text conversions (strings, characters, literal and unknown characters), a format
// that ends inside a directive, and line ends.
#include <gtest/gtest.h>

#include "format/format.h"
#include "format_check.h"

namespace {

using format_check::ExpectCases;
using format_check::Render;

// Tables of directives and expected texts for strings, characters, unknown conversion letters,
// unfinished directives and line ends. Rows pass through Render, which also tries smaller buffers
// and two-byte modes, and ExpectCases compares the results. Several rows end with a bar or a
// further conversion, which exposes trailing blanks and arguments taken by mistake.
const CHAR8 *const NO_ASCII = nullptr;
const CHAR16 *const NO_WIDE = nullptr;

// The text is first cut or filled to the precision, then padded to the width: %5.3a keeps abc and
// adds two blanks.
TEST(Strings, PrecisionIsBothMaximumAndMinimum) {
  ExpectCases({
      {Render("%.3a", "abcdef"), "abc"},
      {Render("%.5a", "ab"), "   ab"},
      {Render("%5.3a", "abcdef"), "  abc"},
      {Render("%.a", "abc"), "a"},
      {Render("%2.5a", "x"), "    x"},
      {Render("[%.0a]", "abc"), "[]"},
      {Render("%5a|%-5a|", "ab", "ab"), "   ab|ab   |"},
      {Render("%3a", "abcdefg"), "abcdefg"},  // a width never cuts
      {Render("[%a]", ""), "[]"},
      {Render("%a", "\xC3\xA9\x7F"), "\xC3\xA9\x7F"},
      {Render("%.*a|%*a", 2, "abc", 4, "z"), "ab|   z"},
  });
}

TEST(Strings, TwoByteStringsAndNullAddresses) {
  ExpectCases({
      {Render("%s %S", u"wide", u"Wide"), "wide Wide"},
      {Render("%.2s|%4s", u"abc", u"x"), "ab|   x"},
      {Render("%a", NO_ASCII), "<null string>"},
      {Render("%s|%S", NO_WIDE, NO_WIDE), "<null string>|<null string>"},
      {Render("%.4a|%15a|", NO_ASCII, NO_ASCII), "<nul|  <null string>|"},
  });
}

TEST(Characters, LowSixteenBitsOfTheArgument) {
  ExpectCases({
      {Render("%c", 0x41), "A"},
      {Render("[%c]", 0), "[ ]"},  // a NUL character becomes one blank
      {Render("[%.0c]", 'A'), "[]"},
      {Render("%3c|%-3c|", 'x', 'y'), "  x|y  |"},
      {Render("%c", 0x10041), "A"},
      {Render("%c", 0x2642), "B"},  // narrowed to its low byte in one-byte output
  });
}

// In the row with 7, %i and %q must leave the argument for %d.
TEST(OtherConversions, EmitTheCharacterAndTakeNoArgument) {
  ExpectCases({
      {Render("%i %b %%"), "i b %"},
      {Render("%5i|%-3%|"), "    i|%  |"},
      {Render("%i|%q|%d", 7), "i|q|7"},
      {Render("%-+ ,lL.3i|"), "  i|"},
      {Render("\xFF\x80 literal"), "\xFF\x80 literal"},
  });
}

// The conversion emits no text, but its width is still filled.
TEST(FormatEndingInsideADirective, FillsTheWidthOnly) {
  // A star still takes its argument although no conversion follows: 4 gives four blanks as a
  // width, none as a precision.
  ExpectCases({
      {Render("ab%"), "ab"},
      {Render("%5"), "     "},
      {Render("ab%-3"), "ab   "},
      {Render("%5.2"), "     "},
      {Render("%+05"), "     "},
      {Render("%l"), ""},
      {Render("%*", 4), "    "},
      {Render("%.*", 4), ""},
  });
}

// A line feed forms one CR LF pair with a CR directly before or after it. In \n\r\n the first two
// bytes make one pair and the last makes another; a CR without a line feed stays single.
TEST(LineEnds, InTheFormatString) {
  ExpectCases({
      {Render("a\nb\r\nc\n\rd\re"), "a\r\nb\r\nc\r\nd\re"},
      {Render("\n\n"), "\r\n\r\n"},
      {Render("\r\r"), "\r\r"},
      {Render("\n\r\n"), "\r\n\r\n"},
      {Render("\r\n\r"), "\r\n\r"},
      {Render("x\r"), "x\r"},
  });
  EXPECT_EQ(Render("a\nb\r\nc\n\rd\re").Text.size(), 12u);
}

// The pair counts as two characters, so width 4 adds two blanks and precision 1 keeps just the CR.
TEST(LineEnds, AsTheConversionCharacter) {
  ExpectCases({
      {Render("%\n"), "\r\n"},
      {Render("%\r"), "\r"},
      {Render("%\r\n|"), "\r\n|"},
      {Render("%\n\r|"), "\r\n|"},
      {Render("%4\n"), "  \r\n"},
      {Render("%-4\n|"), "\r\n  |"},
      {Render("%.1\n"), "\r"},
      {Render("%\n%d", 5), "\r\n5"},
  });
}

}  // namespace
