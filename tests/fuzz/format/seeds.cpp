// Seeds: the module's own messages and the formats whose edges matter (fills, signs,
// grouping, precision on strings, line ends, firmware conversions, cuts, modes).
#include "format/format.h"
#include "tests/fuzz/support/seeds.h"

namespace {

// Size is sent with selector 0, so the harness takes it modulo 1024 and values below that stay as
// written. Entry picks the call: 0 for FormatToBuffer, 1 for FormatMessageV, which forces flags 0
// and size 255, and 2 for FormatMessage.
struct Case {
  const char *Name;
  uint32_t Flags;
  uint16_t Size;
  uint8_t Entry;
  std::string Format;
  fuzz::Bytes Pool;
};

// One word serves each 32-bit number or character argument; a 64-bit one uses two.
fuzz::Bytes Pool(std::initializer_list<uint32_t> Words) {
  fuzz::Writer W;
  for (uint32_t V : Words) W.U32(V);
  return W.Data();
}

// Status arguments are a selector byte (0: taken as given) and the value.
fuzz::Bytes StatusPool(std::initializer_list<uint32_t> Statuses) {
  fuzz::Writer W;
  for (uint32_t V : Statuses) W.U8(0).U32(V);
  return W.Data();
}

// The byte after the string decides on NULL: the harness passes NULL when its low three bits are
// all set, so 0 keeps the string.
fuzz::Bytes StringPool(const std::string &Text) {
  fuzz::Writer W;
  W.Blob(Text).U8(0);
  return W.Data();
}

// The first three fields are stored low byte first, so "%g" shows
// 00112233-4455-6677-8899-AABBCCDDEEFF; a swapped field would be visible.
const fuzz::Bytes GUID_BYTES = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

}  // namespace

FUZZ_SEEDS(format) {
  fuzz::Bytes GuidPool = GUID_BYTES;
  // The byte after the 16-byte object keeps it from becoming NULL, as in StringPool; TimePool ends
  // the same way.
  GuidPool.push_back(0);
  // Prints as "12/31/2024  23:59": 0x07E8 is 2024, and the bytes from 58 on are not shown.
  fuzz::Bytes TimePool = {0xE8, 0x07, 12, 31, 23, 59, 58, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Sizes are chosen for their cut: "cut" has room for "012345678" and the terminator, "size_one"
  // for the terminator alone, and "size_zero" is refused because it does not ask for count-only
  // mode.
  const std::vector<Case> Cases = {
      {"messages", 0, 255, 1, "[%a] FV-0x%8x corrupt detected!!\n",
       [] { fuzz::Writer W; W.Blob(std::string("IsFvCorrupted")).U8(0).U32(0xFFA00000); return W.Data(); }()},
      {"status", 0, 255, 1, "Install IsRecovery PPI: %r\n", StatusPool({0x80000009})},
      {"p2sb", 0, 255, 1, "P2SB: MSG failed PID:%X, Resp:%d\n", Pool({0xC7, 1})},
      {"hex_fills", 0, 200, 0, "%x|%8x|%8X|%08x|%-8X|%+x", Pool({0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F})},
      {"pointers", 0, 100, 0, "%p %8p", Pool({0x1234, 0x1234})},
      {"signs", 0, 200, 0, "%d %u %5d|%-5d|%05d", Pool({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFD6, 0xFFFFFFD6, 0xFFFFFFD6})},
      {"grouping", 0, 200, 0, "%,d %,d %,d %,x %,lu", Pool({1234567, 0xFFFFFB2E, 0, 0x123456, 0xFFFFFFFF, 0xFFFFFFFF})},
      {"precision_zero", 0, 100, 0, "[%.0d][%.0x][%+.0d][%,.0d][% .3d]", Pool({0, 0, 0, 0, 7})},
      {"strings", 0, 100, 0, "%.3a|%.5a|%5.3a|%.a|%-6a|", StringPool("abcdef")},
      {"wide_string", 0, 100, 0, "%s|%.2S|%5s", [] { fuzz::Writer W; W.Blob(fuzz::Bytes{'h', 0, 'i', 1}).U8(0); return W.Data(); }()},
      {"chars", 0, 100, 0, "%c%c%.0c%5c%-3c|", Pool({0x41, 0, 0x42, 0x43, 0x0144})},
      {"letters", 0, 100, 0, "%i%b%%%5i%-3%|%l", {}},
      {"stars", 0, 100, 0, "%*d|%.*a|%-*x|%*.*d", Pool({6, 42, 2})},
      {"spec_end", 0, 100, 0, "ab%5", {}},
      {"line_ends", 0, 100, 0, "a\nb\r\nc\n\rd\re%\n%5\r", {}},
      {"guid", 0, 100, 0, "[%g] %g %.8g %40g", GuidPool},
      {"time", 0, 100, 0, "%t|%t", TimePool},
      {"status_names", 0, 300, 0, "%r %r %r %r %r %12r %.4r", StatusPool({0, 6, 0x80000000, 0x80000022, 0x80000021, 3, 0x8000000E})},
      {"cut", 0, 10, 0, "0123456789ABCDEF", {}},
      {"size_one", 0, 1, 0, "abc", {}},
      {"size_zero", 0, 0, 0, "abc", {}},
      {"wide_output", FMT_WIDE_OUTPUT, 20, 0, "A%aB", StringPool("xy")},
      {"count_only", FMT_COUNT_ONLY, 0, 0, "abc%5d\n", Pool({1})},
      {"count_only_precision", FMT_COUNT_ONLY, 50, 0, "%2.5a", StringPool("x")},
      {"long_values", 0, 200, 0, "%ld %lx %Lu %,ld", Pool({1, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFF, 5, 5, 0x9ABCDEF0, 0x12345678})},
      {"variadic", 0, 100, 2, "%d-%x-%a", Pool({5, 6, 0})},
  };
  fuzz::SeedList Out;
  for (const Case &C : Cases) {
    fuzz::Writer W;
    // The order must match the harness's reads, with the pool last and without a length, since
    // arguments are drawn from whatever follows the format.
    W.U32(C.Flags).U8(0).U16(C.Size).U8(C.Entry).Blob(C.Format).Put(C.Pool);
    Out.emplace_back(C.Name, W.Data());
  }
  // The same format in two-byte characters.
  fuzz::Writer Wide;
  // The last character is 0x017A and the output is one byte wide, so only its low byte, "z", is
  // compared. The whole text is four spaces, "7", "\r\n" and "z".
  Wide.U32(FMT_WIDE_FORMAT).U8(0).U16(100).U8(0)
      .Blob(fuzz::Bytes{'%', 0, '5', 0, 'd', 0, '\n', 0, 'z', 1})
      .U32(7);
  Out.emplace_back("wide_format", Wide.Data());
  return Out;
}
