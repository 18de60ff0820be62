// Number conversions d, u, x, X and p: prefixes, fill, precision, grouping, 64-bit
// values, and the digits of ValueToDigits.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "format_check.h"

namespace {

using format_check::Case;
using format_check::ExpectCases;
using format_check::Render;

// Checks number conversions against hand-written tables, then against the C library, then one
// level down at ValueToDigits. The table tests go through Render, which reruns a case in the other
// output modes. The comparison test builds directives from lists of flags, widths and precisions
// and calls FormatMessage and snprintf side by side. The last two tests read the raw digit buffer,
// where digits lie in reverse order behind a NUL and the returned pointer marks the leading one.
TEST(Numbers, HexadecimalFillAndPrefixes) {
  ExpectCases({
      {Render("%x", 0x1F), "1F"},
      {Render("%8x", 0x1F), "      1F"},
      {Render("%8X", 0x1F), "0000001F"},
      {Render("%08x", 0x1F), "0000001F"},
      {Render("%-8X|", 0x1F), "1F      |"},
      {Render("%+x", 0x1F), "+1F"},
      {Render("% x", 0x1F), " 1F"},
      {Render("% +x", 0x1F), "+1F"},
      {Render("%x", 0xFFFFFFFFu), "FFFFFFFF"},  // hexadecimal is never negative
      {Render("%x", 0), "0"},
      {Render("%08.3X", 0x1F), "     01F"},   // a precision stops zero fill
      {Render("%p", 0x1234), "1234"},
      {Render("%8p", 0x1234), "00001234"},
      {Render("%-8p|", 0x1234), "1234    |"},
      {Render("%+ p", 0x1234), "1234"},
      {Render("%lp|%d", 0x1234, 7), "1234|7"},  // p takes 32 bits even after l
  });
}

// Zero fill counts the sign as part of the width, so %05d of -42 is -0042, while a precision
// counts digits alone, so %.3d of -7 is -007. A later number replaces an earlier one: %*5d takes 9
// from the arguments and then uses 5, and %.2.4d uses 4.
TEST(Numbers, DecimalSignsWidthAndPrecision) {
  ExpectCases({
      {Render("%d", 0xFFFFFFFFu), "-1"},
      {Render("%u", 0xFFFFFFFFu), "4294967295"},
      {Render("%d", INT32_MIN), "-2147483648"},
      {Render("%5d", -42), "  -42"},
      {Render("%-5d|", -42), "-42  |"},
      {Render("%05d", -42), "-0042"},
      {Render("%-05d|", -42), "-42  |"},
      {Render("%+d %+d", 5, -5), "+5 -5"},
      {Render("% d % d", 5, -5), " 5 -5"},
      {Render("%+u", 5), "5"},
      {Render("% u", 5), " 5"},
      {Render("%.3d %.3d", 7, -7), "007 -007"},
      {Render("%6.3d|%-6.3d|%06.3d", -7, -7, -7), "  -007|-007  |  -007"},
      {Render("%+05d", 42), "+0042"},
      {Render("%.d", 0), "0"},  // "." alone keeps precision 1
      {Render("%.2.4d", 1), "0001"},
      {Render("%*d|%-*d|", 6, 42, 6, 42), "    42|42    |"},
      {Render("%.*d %*.*d", 4, 7, 6, 3, 7), "0007    007"},
      {Render("%*5d", 9, 1), "    1"},
      {Render("%4294967301d", 1), "    1"},  // digits wrap in 32 bits: width 5
  });
}

// Precision 0 drops the digit of a zero value but not its sign or its width; a nonzero value keeps
// its digits.
TEST(Numbers, ZeroWithPrecisionZero) {
  ExpectCases({
      {Render("[%.0d]", 0), "[]"},
      {Render("[%.0x]", 0), "[]"},
      {Render("[%.0u]", 0), "[]"},
      {Render("[%+.0d]", 0), "[+]"},
      {Render("[% .0d]", 0), "[ ]"},
      {Render("[%,.0d]", 0), "[0]"},  // grouping sets the precision back to 1
      {Render("[%5.0d]", 0), "[     ]"},
      {Render("[%.0d]", 7), "[7]"},
  });
}

// The longest case is UINT64_MAX: 20 digits and 6 commas make 26 characters. 123456 shows that a
// full leading group gets no comma before it.
TEST(Numbers, DigitGrouping) {
  ExpectCases({
      {Render("%,d", 1234567), "1,234,567"},
      {Render("%,d", -1234), "-1,234"},
      {Render("%,d", 0), "0"},
      {Render("%,d %,d %,d", 12, 123, 1000), "12 123 1,000"},
      {Render("%,d", 123456), "123,456"},
      {Render("%,d", INT32_MIN), "-2,147,483,648"},
      {Render("%,u", 0xFFFFFFFFu), "4,294,967,295"},
      {Render("%,ld", 1234567890123LL), "1,234,567,890,123"},
      {Render("%,lu", UINT64_MAX), "18,446,744,073,709,551,615"},
      {Render("%,x %,X", 0x1234567, 0x1234567), "1234567 1234567"},
      {Render("%,8d|", 1234), "   1,234|"},
      {Render("%,08d|", 1234), "   1,234|"},  // grouping clears zero fill
      {Render("%,-8d|", 1234), "1,234   |"},
      {Render("%+,d % ,d", 1234, 1234), "+1,234  1,234"},
      {Render("%,.8d", 1234), "1,234"},  // and drops the precision
      {Render("%,08x", 0x1F), "0000001F"},  // hexadecimal keeps zero fill
  });
}

// A conversion after a 64-bit value must find its own argument. Where such a value takes two
// 32-bit slots, reading one slot for -2 would leave its upper half, and the %d that follows would
// print -1 instead of 7.
TEST(Numbers, SixtyFourBitValuesTakeTwoSlots) {
  ExpectCases({
      {Render("%ld", INT64_MIN), "-9223372036854775808"},
      {Render("%ld", INT64_MAX), "9223372036854775807"},
      {Render("%lu", UINT64_MAX), "18446744073709551615"},
      {Render("%Lx", UINT64_MAX), "FFFFFFFFFFFFFFFF"},
      {Render("%lx", 0x0123456789ABCDEFULL), "123456789ABCDEF"},
      {Render("%lu", 10000000000000000000ULL), "10000000000000000000"},
      {Render("%lu %lu", 0x100000000ULL, 0xFFFFFFFFULL), "4294967296 4294967295"},
      {Render("%ld|%d", -2LL, 7), "-2|7"},
      {Render("%d|%lX|%d", 1, 0x1122334455667788ULL, 2), "1|1122334455667788|2"},
      {Render("%016lx", 0xABCULL), "0000000000000ABC"},
      {Render("%lLd", -1LL), "-1"},
  });
}

// Where this engine and C's printf define the same thing (d and u without a blank
// flag, upper-case hexadecimal without + or blank), they must print the same text.
// X here always zero-fills, as C's %0X does.
TEST(Numbers, AgreeWithCPrintfOnSharedFlags) {
  // The lists multiply to 300 directives, each tried with 18 values. Width 25 and precision 22
  // both exceed the 20 digits of UINT64_MAX, so padding and added zeros occur even for the longest
  // number.
  const char *const Flags[] = {"", "-", "+", " ", "0", "-0", "+0", " 0", "+ ", "-+"};
  const char *const Widths[] = {"", "1", "5", "12", "25"};
  const char *const Precisions[] = {"", ".0", ".1", ".3", ".8", ".22"};
  const int64_t Values[] = {0, 1, -1, 9, 10, 42, -42, 999, 1000, INT32_MIN, INT32_MAX,
                            0xFFFFFFFFLL, 0x100000000LL, -0x100000000LL, INT64_MIN,
                            INT64_MAX, 1000000000000000000LL, -999999999999999999LL};
  int Mismatches = 0;
  for (const char *F : Flags) {
    for (const char *W : Widths) {
      for (const char *P : Precisions) {
        for (int64_t V : Values) {
          const std::string Directive = std::string("%") + F + W + P;
          const bool HasSign = std::string(F).find_first_of("+ ") != std::string::npos;
          // The 64-bit form is l here but ll in C, where a long may have just 32 bits. The last
          // pair adds a 0 flag on the C side alone; a "-" flag still cancels it there.
          struct Pair { std::string Ours, C; bool Wide; } Pairs[] = {
              {Directive + "d", Directive + "d", false},
              {Directive + "ld", Directive + "lld", true},
              {Directive + "u", Directive + "u", false},
              {Directive + "lu", Directive + "llu", true},
              {Directive + "x", Directive + "X", false},
              {Directive + "lx", Directive + "llX", true},
              {Directive + "X", "%0" + std::string(F) + W + P + "X", false},
          };
          for (const Pair &Pr : Pairs) {
            // The conversion letter ends the directive, and d is the one signed conversion in the
            // table.
            const bool Unsigned = Pr.Ours.back() != 'd';
            if (Unsigned && HasSign) continue;  // C ignores + and blank there; we do not
            char Ours[256], Theirs[256];
            if (Pr.Wide) {
              FormatMessage(Ours, sizeof Ours, 0, Pr.Ours.c_str(), V);
              snprintf(Theirs, sizeof Theirs, Pr.C.c_str(), V);
            } else {
              // The 32-bit directives need a 32-bit argument, so the upper half is cut off first:
              // 0x100000000 becomes 0, and -1 becomes 0xFFFFFFFF, which d prints as -1 again.
              const auto V32 = static_cast<uint32_t>(V);
              FormatMessage(Ours, sizeof Ours, 0, Pr.Ours.c_str(), V32);
              snprintf(Theirs, sizeof Theirs, Pr.C.c_str(), V32);
            }
            // The count rises only when the texts differ, because && skips the increment
            // otherwise. The first ten differences are printed; later ones are just counted.
            if (std::string(Ours) != Theirs && ++Mismatches <= 10) {
              ADD_FAILURE() << Pr.Ours << " of " << V << ": \"" << Ours << "\", C printf \""
                            << Theirs << "\"";
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(Mismatches, 0);
}

TEST(ValueToDigits, StoresDigitsLeastSignificantFirstAfterANul) {
  // The values sit where the digit count grows or a 32-bit half fills up, such as 9 and 10, or
  // 4294967295 and 4294967296.
  const uint64_t Values[] = {0, 1, 9, 10, 15, 16, 255, 4294967295ULL, 4294967296ULL,
                             10000000000ULL, 0x8000000000000000ULL, 9999999999999999999ULL,
                             10000000000000000000ULL, UINT64_MAX, 0x00000009FFFFFFFFULL};
  for (uint64_t V : Values) {
    for (UINT32 Radix : {10u, 16u}) {
      char Expected[32];
      snprintf(Expected, sizeof Expected, Radix == 10 ? "%llu" : "%llX",
               static_cast<unsigned long long>(V));
      char Buffer[32];
      // The filler is not a digit in either radix, so a byte still holding it was not written.
      std::memset(Buffer, 'z', sizeof Buffer);
      const char *Top = ValueToDigits(Buffer, Radix, V);
      EXPECT_EQ(Buffer[0], 0);
      std::string Digits;
      // Walking down from the leading digit to index 1 gives reading order. For 0 the single digit
      // is at index 1, so the loop runs once.
      for (const char *D = Top; D > Buffer; D--) Digits.push_back(*D);
      EXPECT_EQ(Digits, Expected) << "radix " << Radix;
      // A number of n digits fills indexes 1 to n, so n + 1 must still hold the filler; for
      // UINT64_MAX in decimal that is index 21.
      EXPECT_EQ(Buffer[std::strlen(Expected) + 1], 'z') << "wrote past the last digit";
    }
  }
}

TEST(ValueToDigits, AnyOtherRadixGivesDecimalDigits) {
  for (UINT32 Radix : {0u, 1u, 2u, 8u, 36u}) {
    char Buffer[32];
    const char *Top = ValueToDigits(Buffer, Radix, 1234);
    // The range is read in storage order, lowest digit first, hence 4321 for 1234; Top + 1 is its
    // exclusive end.
    EXPECT_EQ(std::string(static_cast<const char *>(Buffer) + 1, Top + 1), "4321") << "radix " << Radix;
  }
}

}  // namespace
