// The caller's side of the engine: refused calls, buffer sizes and truncation,
// count-only mode, the size limits, two-byte modes, FillChars and the bounded lengths.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "format_check.h"

namespace {

using format_check::GUARD_BYTE;
using format_check::UntouchedFrom;

// Variadic front for FormatToBuffer, which takes a va_list. Buffer and Fmt are untyped because one
// helper passes both one-byte and two-byte text; only Flags tells the engine which, so the flags
// must match the pointers given.
UINT32 Format(VOID *Buffer, UINT32 Size, UINT32 Flags, const VOID *Fmt, ...) {
  va_list Args;
  va_start(Args, Fmt);
  const UINT32 Result = FormatToBuffer(Buffer, Size, Flags, Fmt, Args);
  va_end(Args);
  return Result;
}

// FormatMessageV is given no size, so Buffer must have room for the longest message it keeps: 254
// characters and the terminator, 255 bytes.
UINT32 DebugMessage(CHAR8 *Buffer, const CHAR8 *Fmt, ...) {
  va_list Args;
  va_start(Args, Fmt);
  const UINT32 Result = FormatMessageV(Buffer, Fmt, Args);
  va_end(Args);
  return Result;
}

// Memory whose last Size bytes end right before an inaccessible page: any read past
// them faults.
class EndOfMapping {
 public:
  // Rounds Size up to whole pages and adds one page as the guard. With 4096-byte pages a Size of 3
  // maps 8192 bytes, and Bytes lies at offset 4093, its third byte being the last one readable.
  explicit EndOfMapping(size_t Size) {
    const size_t Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    Length = (Size + Page - 1) / Page * Page + Page;
    Base = static_cast<UINT8 *>(
        mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(Base, MAP_FAILED);
    mprotect(Base + Length - Page, Page, PROT_NONE);
    Bytes = Base + Length - Page - Size;
  }
  // Unmaps the guard page too, as Length includes it. Bytes points into the mapping and must not
  // be used after the object is gone.
  ~EndOfMapping() { munmap(Base, Length); }
  UINT8 *Bytes;

 private:
  UINT8 *Base;
  size_t Length;
};

// HasBuffer and HasFormat choose between a real pointer and null, so each row can spoil one
// argument while the rest stay valid.
struct Refusal {
  const char *What;
  bool HasBuffer;
  UINT32 Size;
  UINT32 Flags;
  bool HasFormat;
};

TEST(FormatToBuffer, RefusedCallsReturnZeroAndWriteNothing) {
  const Refusal Cases[] = {
      {"no format", true, 16, 0, false},
      {"no format, count-only", true, 16, FMT_COUNT_ONLY, false},
      {"no buffer", false, 16, 0, true},
      {"size 0", true, 0, 0, true},
      {"size above the limit", true, 1000001, 0, true},
      {"size above the limit, count-only", true, 1000001, FMT_COUNT_ONLY, true},
  };
  for (const Refusal &C : Cases) {
    std::vector<UINT8> Bytes(32, GUARD_BYTE);
    // Size may claim far more than the 32 bytes behind it; "abc" needs only four of them, so even
    // a call wrongly accepted would stay inside the vector.
    EXPECT_EQ(Format(C.HasBuffer ? Bytes.data() : nullptr, C.Size, C.Flags,
                     C.HasFormat ? "abc" : nullptr),
              0u)
        << C.What;
    // The zero result is not proof enough: an accepted call with a Size of 1 also returns 0, but
    // it writes a terminator. Only the intact guard bytes show a refusal.
    EXPECT_TRUE(UntouchedFrom(Bytes, 0)) << C.What;
  }
}

TEST(FormatToBuffer, FormatOverTheLimitIsRefused) {
  std::string Text(1000001, 'x');
  std::vector<UINT8> Bytes(64, GUARD_BYTE);
  // The buffer and Size are valid here, so the format, one character over the limit of 1,000,000,
  // is the only ground for refusal.
  EXPECT_EQ(Format(Bytes.data(), 64, 0, Text.c_str()), 0u);
  EXPECT_TRUE(UntouchedFrom(Bytes, 0));
  std::u16string Wide(1000001, u'x');
  EXPECT_EQ(Format(Bytes.data(), 64, FMT_WIDE_FORMAT, Wide.c_str()), 0u);
  EXPECT_TRUE(UntouchedFrom(Bytes, 0));
}

// A text longer than the size limit: its whole length, not a bounded one, sets the width
// fill, in a buffer too small for either.
TEST(FormatToBuffer, WidthFillTakesTheWholeLengthOfATextPastTheLimit) {
  const std::string Text(1000040, 'x');
  std::vector<CHAR8> Out(100 + 8, 'q');
  // The fill is 1000050 - 1000040 = 10 spaces, so the first 12 characters are ten spaces and two
  // x. A length that stopped counting at 1,000,001 would give 49 spaces instead.
  EXPECT_EQ(Format(Out.data(), 100, 0, "%1000050a", Text.c_str()), 99u);
  EXPECT_EQ(std::string(Out.data(), 12), "          xx");
  EXPECT_EQ(Out[99], 0);
  EXPECT_EQ(Format(nullptr, 0, FMT_COUNT_ONLY, "%1000050a", Text.c_str()), 1000050u);
  EXPECT_EQ(Format(nullptr, 0, FMT_COUNT_ONLY, "%-1000050a|", Text.c_str()), 1000051u);
}

TEST(FormatToBuffer, LargestBufferAndFormatAreAccepted) {
  const std::string Text(1000000, 'x');
  std::vector<CHAR8> Out(1000000 + 8, 'q');
  // The terminator takes one of the 1,000,000 places, so one character is cut; the count-only call
  // below has no buffer to fit and reports them all.
  EXPECT_EQ(Format(Out.data(), 1000000, 0, Text.c_str()), 999999u);
  EXPECT_EQ(Out[999998], 'x');
  EXPECT_EQ(Out[999999], 0);
  EXPECT_EQ(Out[1000000], 'q');
  EXPECT_EQ(Format(nullptr, 0, FMT_COUNT_ONLY, Text.c_str()), 1000000u);
}

TEST(FormatToBuffer, SmallBuffersKeepWhatFitsAndTerminate) {
  std::vector<UINT8> Bytes(32, GUARD_BYTE);
  EXPECT_EQ(Format(Bytes.data(), 10, 0, "0123456789abcdef"), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Bytes.data())), "012345678");
  EXPECT_TRUE(UntouchedFrom(Bytes, 10));

  Bytes.assign(32, GUARD_BYTE);
  // Room for the terminator alone: the call is accepted, keeps no character and still ends the
  // string.
  EXPECT_EQ(Format(Bytes.data(), 1, 0, "%d abc", 5), 0u);
  EXPECT_EQ(Bytes[0], 0);
  EXPECT_TRUE(UntouchedFrom(Bytes, 1));
}

TEST(FormatMessageV, CutsDebugMessagesAt254Characters) {
  std::vector<CHAR8> Out(300, 'q');
  const std::string Long(299, 'm');
  // Out holds all 299 characters and a terminator, so a missing cut would show up as a changed
  // byte at 254 or 255 rather than as an overrun.
  EXPECT_EQ(DebugMessage(Out.data(), "%a", Long.c_str()), 254u);
  EXPECT_EQ(Out[253], 'm');
  EXPECT_EQ(Out[254], 0);
  EXPECT_EQ(Out[255], 'q');
  // The count includes the carriage return put before the newline: 31 visible characters and
  // spaces, then two for the line end.
  EXPECT_EQ(DebugMessage(Out.data(), "P2SB: MSG failed PID:%X, Resp:%d\n", 0xC7, 1), 33u);
  EXPECT_STREQ(Out.data(), "P2SB: MSG failed PID:C7, Resp:1\r\n");
}

TEST(CountOnly, CountsWithoutWriting) {
  std::vector<UINT8> Bytes(32, GUARD_BYTE);
  // 3 for "abc", 5 for the padded number and 2 for the newline, which counts as carriage return
  // and line feed.
  EXPECT_EQ(Format(nullptr, 0, FMT_COUNT_ONLY, "abc%5d\n", 1), 10u);
  // A Size of 0 is accepted in this mode even with a buffer, and cuts nothing. The precision of 5
  // exceeds both the width and the one-character text, and sets the count.
  EXPECT_EQ(Format(Bytes.data(), 0, FMT_COUNT_ONLY, "%2.5a", "x"), 5u);
  // A size without a buffer still cuts the count where writing would.
  EXPECT_EQ(Format(nullptr, 4, FMT_COUNT_ONLY, "abcdef"), 3u);
  EXPECT_EQ(Format(Bytes.data(), 1, FMT_COUNT_ONLY, "abcdef"), 0u);
  EXPECT_TRUE(UntouchedFrom(Bytes, 0));
}

// Bits other than the three a caller may pass change nothing.
TEST(FormatToBuffer, OtherCallerFlagsHaveNoEffect) {
  const UINT32 Ignored = ~(FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT | FMT_COUNT_ONLY);
  char Plain[64], Flagged[64];
  Format(Plain, sizeof Plain, 0, "%d %x|%a|%c", -5, 0x1F, "ab", 'z', 9);
  Format(Flagged, sizeof Flagged, Ignored, "%d %x|%a|%c", -5, 0x1F, "ab", 'z', 9);
  EXPECT_STREQ(Flagged, Plain);
  // Pins the plain result itself, since the comparison above would also pass if both calls were
  // wrong in the same way.
  EXPECT_STREQ(Plain, "-5 1F|ab|z");
}

TEST(WideOutput, TwoByteCharactersLowByteFirst) {
  std::vector<UINT8> Bytes(32, GUARD_BYTE);
  // Size and the result count characters, not bytes: a Size of 8 lets through four characters and
  // a terminator, which take 10 bytes.
  EXPECT_EQ(Format(Bytes.data(), 8, FMT_WIDE_OUTPUT, "A%aB", "xy"), 4u);
  const UINT8 Expected[] = {'A', 0, 'x', 0, 'y', 0, 'B', 0, 0, 0};
  EXPECT_EQ(std::memcmp(Bytes.data(), Expected, sizeof Expected), 0);
  EXPECT_TRUE(UntouchedFrom(Bytes, sizeof Expected));
}

TEST(WideOutput, KeepsTheHighByteOfTwoByteCharacters) {
  CHAR16 Out[16];
  EXPECT_EQ(Format(Out, 16, FMT_WIDE_OUTPUT, "%s%c", u"\u263A\u00E9", 0x4E2D), 3u);
  EXPECT_EQ(std::u16string(Out), u"\u263A\u00E9\u4E2D");
  char Narrow[16];
  // One-byte output keeps the low byte of each character: 0x263A becomes 0x3A and 0x4E2D becomes
  // 0x2D.
  Format(Narrow, 16, 0, "%s%c", u"\u263A\u00E9", 0x4E2D);
  EXPECT_STREQ(Narrow, "\x3A\xE9\x2D");
}

TEST(WideFormat, CharactersAboveOneByte) {
  // The wide characters stand on both sides of the specifier, so literal text is checked before
  // and after an argument. %a still reads one-byte text, although the format is two-byte.
  const CHAR16 Fmt[] = {u'\u0141', u'%', u'a', u'\u2029', 0};
  CHAR16 Wide[8];
  EXPECT_EQ(Format(Wide, 8, FMT_WIDE_FORMAT | FMT_WIDE_OUTPUT, Fmt, "ok"), 4u);
  EXPECT_EQ(std::u16string(Wide), u"\u0141ok\u2029");
  char Narrow[8];
  EXPECT_EQ(Format(Narrow, 8, FMT_WIDE_FORMAT, Fmt, "ok"), 4u);
  EXPECT_STREQ(Narrow, "\x41ok\x29");
}

// Two-byte text that another module hands over need not be even: a two-byte format
// string, and %s arguments, at odd addresses read as they would at even ones (the
// sanitizer build checks that no read is misaligned).
TEST(WideText, OddAddressesReadAsEvenOnes) {
  // Copies the text and its terminator one byte into Storage. The pointer returned is into that
  // vector, so each text needs its own, left unchanged while the pointer is in use.
  const auto AtOdd = [](std::vector<UINT8> &Storage, const std::u16string &Text) {
    Storage.assign(2 * (Text.size() + 1) + 1, 0);
    std::memcpy(Storage.data() + 1, Text.c_str(), 2 * (Text.size() + 1));
    return Storage.data() + 1;
  };
  std::vector<UINT8> FormatBytes, Argument, Second;
  const UINT8 *Fmt = AtOdd(FormatBytes, u"<%s|%.2S|%5s>\n");
  const UINT8 *Text = AtOdd(Argument, u"\u263Aab");
  const UINT8 *Short = AtOdd(Second, u"xy");
  ASSERT_EQ(reinterpret_cast<UINTN>(Fmt) % 2, 1u);
  ASSERT_EQ(reinterpret_cast<UINTN>(Text) % 2, 1u);

  char Narrow[32];
  // 16 is "<" and three characters, "|" and two, "|" and five, ">", then carriage return and line
  // feed.
  EXPECT_EQ(Format(Narrow, sizeof Narrow, FMT_WIDE_FORMAT, Fmt, Text, Text, Short), 16u);
  // The literal is split after \x3A because a and b are hex digits and would otherwise join the
  // escape.
  EXPECT_STREQ(Narrow, "<\x3A" "ab|\x3A" "a|   xy>\r\n");
  CHAR16 Wide[32];
  EXPECT_EQ(Format(Wide, 32, FMT_WIDE_FORMAT | FMT_WIDE_OUTPUT, Fmt, Text, Text, Short), 16u);
  EXPECT_EQ(std::u16string(Wide), u"<\u263Aab|\u263Aa|   xy>\r\n");
  EXPECT_EQ(Format(nullptr, 0, FMT_COUNT_ONLY | FMT_WIDE_FORMAT, Fmt, Text, Text, Short), 16u);
  EXPECT_EQ(BoundedWideLength(reinterpret_cast<const CHAR16 *>(Text)), 3u);
}

// Widths and precisions of 2^31 and above, through "*" or wrapped digits, are held at
// 2^31 - 1: writing fills the buffer; counting without a buffer gives that length and
// saturates rather than wraps.
TEST(FieldLimit, HugeWidthsAndPrecisionsFillTheBuffer) {
  char Out[255];
  EXPECT_EQ(Format(Out, sizeof Out, 0, "%*d", 0x80000000u, 5), 254u);
  EXPECT_EQ(std::string(Out), std::string(254, ' '));
  // The sign comes on top of the precision, so it takes one of the 254 places and zeros fill the
  // other 253.
  EXPECT_EQ(Format(Out, sizeof Out, 0, "%+.*d", 0xFFFFFFFFu, 5), 254u);
  EXPECT_EQ(std::string(Out), "+" + std::string(253, '0'));
  EXPECT_EQ(Format(Out, sizeof Out, 0, "%-*a", 0xFFFFFFFFu, "ab"), 254u);
  EXPECT_EQ(std::string(Out), "ab" + std::string(252, ' '));
  EXPECT_EQ(Format(Out, sizeof Out, 0, "%2147483648d|", 5), 254u);

  EXPECT_EQ(Format(nullptr, 0, FMT_COUNT_ONLY, "%*d", 0x80000000u, 5), 0x7FFFFFFFu);
  EXPECT_EQ(Format(nullptr, 0, FMT_COUNT_ONLY, "%4294967295d", 5), 0x7FFFFFFFu);
  EXPECT_EQ(Format(nullptr, 0, FMT_COUNT_ONLY, "%+.*d", 0xFFFFFFFFu, 5), 0x80000000u);
  EXPECT_EQ(Format(nullptr, 0, FMT_COUNT_ONLY, "%.*a", 0x90000000u, "abc"), 0x7FFFFFFFu);
  // Three fields of 2^31 - 1 exceed 32 bits; a wrapped sum would read 0x7FFFFFFD. The two fields
  // in the next check add up to 0xFFFFFFFE, which still fits and must come out exact.
  EXPECT_EQ(Format(nullptr, 0, FMT_COUNT_ONLY, "%*d%*d%*d", 0x7FFFFFFF, 1, 0x7FFFFFFF, 2,
                   0x7FFFFFFF, 3),
            0xFFFFFFFFu);
  EXPECT_EQ(Format(nullptr, 0, FMT_COUNT_ONLY, "%*c%*c", 0x7FFFFFFF, 'a', 0x7FFFFFFF, 'b'),
            0xFFFFFFFEu);
}

// Length counts characters and is signed, while Increment is the number of bytes each one takes; a
// run therefore needs Length times Increment bytes, as far as Room allows.
struct Fill {
  INT32 Length;
  UINT32 Increment;
  size_t Room;  // bytes from Buffer to End
  const char *Expected;  // bytes of the 6-byte buffer afterwards; '.' untouched
};

TEST(FillChars, WritesRunsThatStopBeforeEnd) {
  const Fill Cases[] = {
      {3, 1, 6, "aaa..."}, {9, 1, 4, "aaaa.."}, {0, 1, 6, "......"},
      {-1, 1, 6, "......"}, {INT32_MIN, 2, 6, "......"}, {2, 2, 6, "abab.."},
      {3, 2, 5, "abab.."},  // a two-byte character that would reach End is not written
  };
  for (const Fill &C : Cases) {
    UINT8 Bytes[6];
    std::memset(Bytes, '.', sizeof Bytes);
    // The fill character holds 'a' in its low byte and 'b' in its high one, so an Increment of 1
    // shows only a and an Increment of 2 shows ab pairs.
    UINT8 *After = FillChars(Bytes, Bytes + C.Room, C.Length, 'a' | ('b' << 8), C.Increment);
    std::string Got(reinterpret_cast<char *>(Bytes), sizeof Bytes);
    const std::string Want(C.Expected);
    EXPECT_EQ(Got, Want) << C.Length << " x " << C.Increment;
    // The returned pointer must lie just past the last byte written, which is the first '.' in
    // Expected: "abab.." gives 4, and an empty run gives Bytes itself.
    EXPECT_EQ(After - Bytes, static_cast<ptrdiff_t>(Want.find('.') == std::string::npos
                                                        ? Want.size()
                                                        : Want.find('.')));
  }
}

TEST(BoundedLength, CountsUpToTheLimitAndNoFurther) {
  EXPECT_EQ(BoundedAsciiLength(nullptr), 0u);
  EXPECT_EQ(BoundedWideLength(nullptr), 0u);
  EXPECT_EQ(BoundedAsciiLength(""), 0u);
  EXPECT_EQ(BoundedWideLength(u"abc"), 3u);
  const std::string Limit(1000000, 'x');
  EXPECT_EQ(BoundedAsciiLength(Limit.c_str()), 1000000u);
  const std::u16string WideLimit(1000000, u'x');
  EXPECT_EQ(BoundedWideLength(WideLimit.c_str()), 1000000u);

  // 1,000,001 characters and no terminator before an inaccessible page.
  EndOfMapping Ascii(1000001);
  std::memset(Ascii.Bytes, 'x', 1000001);
  // One more than the limit is the answer for an over-long text, which sets it apart from one of
  // exactly 1,000,000. Reading one further character would fault.
  EXPECT_EQ(BoundedAsciiLength(reinterpret_cast<CHAR8 *>(Ascii.Bytes)), 1000001u);
  EndOfMapping Wide(2 * 1000001);
  // Two-byte stores are aligned here because the mapping ends on a page boundary and 2,000,002 is
  // even.
  for (size_t I = 0; I < 1000001; I++) reinterpret_cast<CHAR16 *>(Wide.Bytes)[I] = u'x';
  EXPECT_EQ(BoundedWideLength(reinterpret_cast<CHAR16 *>(Wide.Bytes)), 1000001u);
  // The format has no terminator within reach, so the engine must refuse it from the bounded
  // length. Buffer and format may be the same memory only because a refused call writes nothing.
  EXPECT_EQ(Format(Ascii.Bytes, 16, 0, Ascii.Bytes), 0u);
}

TEST(Strings, PrecisionBoundsTheRead) {
  EndOfMapping Ascii(3);
  std::memcpy(Ascii.Bytes, "abc", 3);
  EndOfMapping Wide(4);
  // Copies the two characters without their terminator, so looking for the end of the text before
  // applying the precision would run into the guard page.
  std::memcpy(Wide.Bytes, u"xy", 4);
  char Out[16];
  EXPECT_EQ(Format(Out, sizeof Out, 0, "%.3a|%.2s", Ascii.Bytes, Wide.Bytes), 6u);
  EXPECT_STREQ(Out, "abc|xy");
}

}  // namespace
