/*
 * Render walks the format once, left to right, and collects each directive's flags, width and
 * precision in a fresh Directive. The conversion then asks the caller's source for its argument,
 * and EmitText or EmitNumber appends the padded result to one shared output string. Requests must
 * keep the format's order, with a "*" before the value it shapes, because the harness builds its
 * argument list from them. Addresses arrive as 32-bit values and are read directly, so the objects
 * must still be alive during the call.
 */
#include "tests/fuzz/format/format_model.h"

#include <cstdio>
#include <cstring>

namespace format_model {
namespace {

constexpr uint32_t LIMIT = 0x8000;  // widths and precisions checked exactly below this

// Indexed by the status itself, 0 to 5; StatusText's bound must change with this list.
const char *const WARNINGS[] = {"Success", "Warning Unknown Glyph", "Warning Delete Failure",
                                "Warning Write Failure", "Warning Buffer Too Small",
                                "Warning Stale Data"};
// Entry N - 1 names status 0x80000000 + N, for N from 1 to 33: 0x80000009 gives "Out of
// Resources". The two reserved entries keep the later names at their index.
const char *const ERRORS[] = {
    "Load Error", "Invalid Parameter", "Unsupported", "Bad Buffer Size", "Buffer Too Small",
    "Not Ready", "Device Error", "Write Protected", "Out of Resources", "Volume Corrupt",
    "Volume Full", "No Media", "Media changed", "Not Found", "Access Denied", "No Response",
    "No mapping", "Time out", "Not started", "Already started", "Aborted", "ICMP Error",
    "TFTP Error", "Protocol Error", "Incompatible Version", "Security Violation", "CRC Error",
    "End of Media", "Reserved (29)", "Reserved (30)", "End of File", "Invalid Language",
    "Compromised Data"};

// The unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string Widen(const std::string &S) {
  std::u16string Out;
  for (unsigned char C : S) Out.push_back(C);
  return Out;
}

// One conversion's state.
struct Directive {
  bool Left = false, Plus = false, Blank = false, Group = false, Long = false, Zero = false;
  bool HasWidth = false, HasPrecision = false;
  // The default precision of 1 makes a zero value print as "0"; conversions that may print nothing
  // set it to 0 themselves.
  uint32_t Width = 0, Precision = 1;
};

// Fills longer than any checked width are only met in unchecked cases: cut them short.
void Fill(std::u16string &Out, int64_t Count, char16_t C) {
  // A negative count adds nothing, so callers pass width minus precision without comparing them
  // first.
  if (Count > 2 * int64_t(LIMIT)) Count = 2 * int64_t(LIMIT);
  for (int64_t I = 0; I < Count; I++) Out.push_back(C);
}

// A text (not a number): cut to the precision, right-aligned in it, then width-filled.
void EmitText(std::u16string &Out, const Directive &S, const std::u16string &Text) {
  // A NUL inside the text ends it. "%c" with argument 0 therefore has Count 0 but the default
  // precision 1, and comes out as one space.
  uint32_t Count = 0;
  while (Count < Text.size() && Text[Count] != 0) Count++;
  if (S.HasPrecision && Count > S.Precision) Count = S.Precision;
  // With "%2.5a" and "x", Count is 1 and Precision 5: the width adds nothing and four spaces
  // precede the "x". With "%5.3a" and "abcdef", the text is cut to "abc" and two spaces of width
  // fill come first.
  const uint32_t Precision = S.Precision > Count ? S.Precision : Count;
  // The subtraction is done in 64 bits because a width below the precision would wrap in uint32_t
  // and give a huge fill.
  if (S.HasWidth && !S.Left) Fill(Out, int64_t(S.Width) - Precision, u' ');
  Fill(Out, int64_t(Precision) - Count, u' ');
  Out.append(Text, 0, Count);
  if (S.HasWidth && S.Left) Fill(Out, int64_t(S.Width) - Precision, u' ');
}

// S is a copy, since grouping and zero fill change its fields. The output order is spaces, sign,
// zeros, digits, then spaces again for left alignment.
void EmitNumber(std::u16string &Out, Directive S, uint64_t Value, bool Hex, bool Unsigned) {
  char16_t Prefix = 0;
  if (S.Blank) Prefix = u' ';
  if (S.Plus) Prefix = u'+';
  if (Hex) {
    S.Group = false;
  } else {
    // Grouping overrides zero fill and any given precision, so "%,.0d" of 0 still prints "0".
    if (S.Group) {
      S.Zero = false;
      S.Precision = 1;
    }
    if (!Unsigned && static_cast<int64_t>(Value) < 0) {
      Prefix = u'-';
      // Unsigned negation also holds for the smallest 64-bit value, whose magnitude does not fit
      // in int64_t.
      Value = 0 - Value;
    }
  }
  std::string Digits;
  {
    char Buffer[32];
    std::snprintf(Buffer, sizeof(Buffer), Hex ? "%llX" : "%llu",
                  static_cast<unsigned long long>(Value));
    Digits = Buffer;
  }
  // Only the digits vanish; a sign stays, so "%+.0d" of 0 prints "+".
  if (Value == 0 && S.Precision == 0) Digits.clear();
  // The digits with their commas, right to left in groups of three.
  std::string Shown;
  for (size_t I = 0; I < Digits.size(); I++) {
    // A comma goes before a digit when the number of digits left, itself included, is a multiple
    // of three: 1234567 has 6 left at index 1 and 3 at index 4, giving "1,234,567".
    if (S.Group && I > 0 && (Digits.size() - I) % 3 == 0) Shown.push_back(',');
    Shown.push_back(Digits[I]);
  }
  uint32_t Count = static_cast<uint32_t>(Shown.size());
  uint32_t Precision = S.Precision;
  // The sign counts in both, so it takes no place from the precision's zeros: "% .3d" of 7 gives "
  // 007".
  if (Prefix != 0) Count++, Precision++;
  // Zero fill turns the whole width, sign included, into precision: "%05d" of -42 has Count 3 and
  // Precision 5, hence "-0042". Left alignment or an explicit precision switches it off.
  if (S.HasWidth && S.Zero && !S.Left && !S.HasPrecision) Precision = S.Width;
  if (Precision < Count) Precision = Count;
  if (S.HasWidth && !S.Left) Fill(Out, int64_t(S.Width) - Precision, u' ');
  if (Prefix != 0) Out.push_back(Prefix);
  Fill(Out, int64_t(Precision) - Count, u'0');
  Out += Widen(Shown);
  if (S.HasWidth && S.Left) Fill(Out, int64_t(S.Width) - Precision, u' ');
}

std::string GuidText(const uint8_t *G) {
  uint32_t Data1;
  uint16_t Data2, Data3;
  // Copied because the address need not be aligned. The first three fields are read as integers in
  // host byte order, the last eight bytes print in memory order.
  std::memcpy(&Data1, G, 4);
  std::memcpy(&Data2, G + 4, 2);
  std::memcpy(&Data3, G + 6, 2);
  char Text[40];
  std::snprintf(Text, sizeof(Text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Data1,
                Data2, Data3, G[8], G[9], G[10], G[11], G[12], G[13], G[14], G[15]);
  return Text;
}

std::string TimeText(const uint8_t *T) {
  uint16_t Year;
  std::memcpy(&Year, T, 2);
  char Text[40];
  std::snprintf(Text, sizeof(Text), "%02u/%02u/%04u  %02u:%02u", T[2], T[3], Year, T[4], T[5]);
  return Text;
}

std::string StatusText(uint32_t Status) {
  // Error codes outside 1 to 33 fall through to the hex form: 0x80000000 prints "80000000" and
  // 0x80000022 prints "80000022".
  if ((Status & 0x80000000u) != 0 && (Status & 0x7FFFFFFFu) >= 1 && (Status & 0x7FFFFFFFu) <= 33) {
    return ERRORS[(Status & 0x7FFFFFFFu) - 1];
  }
  if (Status <= 5) return WARNINGS[Status];
  char Text[16];
  std::snprintf(Text, sizeof(Text), "%08X", Status);
  return Text;
}

std::u16string WideStringAt(uint32_t Address) {
  std::u16string Out;
  const auto *P = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(Address));
  for (;; P += 2) {
    // Built from single bytes, low byte first, so an odd address works too. The string must end in
    // a two-byte NUL, as nothing else stops the loop.
    const char16_t C = static_cast<char16_t>(P[0] | (P[1] << 8));
    if (C == 0) break;
    Out.push_back(C);
  }
  return Out;
}

}  // namespace

Result Render(const std::u16string &Format, const ArgSource &Args) {
  Result R;
  std::u16string &Out = R.Text;
  size_t At = 0;
  // Reading past the end gives 0, which the directive loop takes as the end of the format.
  auto Next = [&](size_t I) -> char16_t { return I < Format.size() ? Format[I] : 0; };
  auto LineEnd = [&](size_t &I) {
    // I is at the "\n" or "\r"; on return, at the last character used.
    const char16_t C = Format[I];
    if (C == u'\n') {
      // Either order of the pair counts as one line end, so "\n\r" and "\r\n" both give a single
      // "\r\n"; only a lone "\r" stays as it is.
      if (Next(I + 1) == u'\r') I++;
      return std::u16string(u"\r\n");
    }
    if (Next(I + 1) == u'\n') {
      I++;
      return std::u16string(u"\r\n");
    }
    return std::u16string(u"\r");
  };
  auto Number = [&](size_t &I) {
    uint32_t N = 0;
    while (Next(I) >= u'0' && Next(I) <= u'9') N = N * 10 + (Next(I++) - u'0');
    return N;
  };
  while (At < Format.size()) {
    const char16_t C = Format[At];
    Directive S;
    if (C == u'\n' || C == u'\r') {
      EmitText(Out, S, LineEnd(At));
      At++;
      continue;
    }
    if (C != u'%') {
      EmitText(Out, S, std::u16string(1, C));
      At++;
      continue;
    }
    // A conversion specification.
    size_t I = At + 1;
    char16_t Conversion = 0;
    // Flags are accepted in any order, even after the width, and a later width or precision
    // replaces an earlier one. A "." without digits leaves the precision at 1, so "%.a" prints at
    // most one character.
    for (;;) {
      const char16_t F = Next(I);
      if (F == u'-') S.Left = true;
      else if (F == u'+') S.Plus = true;
      else if (F == u' ') S.Blank = true;
      else if (F == u',') S.Group = true;
      else if (F == u'l' || F == u'L') S.Long = true;
      else if (F == u'.') S.HasPrecision = true;
      else if (F == u'*') {
        const uint32_t V = Args(ArgKind::Star, nullptr);
        if (S.HasPrecision) S.Precision = V;
        else S.Width = V, S.HasWidth = true;
      } else if (F >= u'0' && F <= u'9') {
        // The zero is both the flag and the first digit of the width: "%05d" sets Zero and then
        // reads 5.
        if (F == u'0' && !S.HasPrecision) S.Zero = true;
        const uint32_t V = Number(I);
        if (S.HasPrecision) S.Precision = V;
        else S.Width = V, S.HasWidth = true;
        continue;  // Number left I at the first character after the digits
      } else {
        Conversion = F;
        break;
      }
      I++;
    }
    if ((S.HasWidth && S.Width >= LIMIT) || (S.HasPrecision && S.Precision >= LIMIT)) {
      R.Unchecked = true;
    }
    switch (Conversion) {
      case 0:  // the format ends inside the directive
        // Without this the default precision would add a space for a lone "%" at the end. A width
        // still fills: "ab%5" gives "ab" and five spaces.
        S.Precision = 0;
        EmitText(Out, S, u"");
        At = I;  // the NUL: the loop ends
        continue;
      case u'a': {
        // An empty string must print nothing, where the default precision of 1 would give a space.
        if (!S.HasPrecision) S.Precision = 0;
        const uint32_t A = Args(ArgKind::AsciiString, nullptr);
        EmitText(Out, S, Widen(A == 0 ? "<null string>"
                                      : reinterpret_cast<const char *>(static_cast<uintptr_t>(A))));
        break;
      }
      case u's':
      case u'S': {
        if (!S.HasPrecision) S.Precision = 0;
        const uint32_t A = Args(ArgKind::WideString, nullptr);
        EmitText(Out, S, A == 0 ? Widen("<null string>") : WideStringAt(A));
        break;
      }
      case u'c': {
        const char16_t Ch = static_cast<char16_t>(Args(ArgKind::Char, nullptr));
        EmitText(Out, S, std::u16string(1, Ch));
        break;
      }
      case u'd':
      case u'u':
      case u'x':
      case u'X':
      case u'p': {
        const bool Unsigned = Conversion == u'u';
        const bool Hex = Conversion == u'x' || Conversion == u'X' || Conversion == u'p';
        if (Unsigned) S.Plus = false;
        if (Conversion == u'X' || Conversion == u'p') S.Zero = true;
        // Clearing Long makes "%lp" take one 32-bit argument, not a 64-bit one.
        if (Conversion == u'p') S.Plus = S.Blank = S.Long = false;
        uint64_t Value;
        if (S.Long) {
          Args(ArgKind::Value64, &Value);
        } else {
          const uint32_t V = Args(ArgKind::Value32, nullptr);
          // Only "%d" sign-extends: 0xFFFFFFFF prints as -1 there, but as FFFFFFFF with "%x"
          // rather than sixteen digits.
          Value = Conversion == u'd' ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(V)))
                                     : V;
        }
        EmitNumber(Out, S, Value, Hex, Unsigned);
        break;
      }
      case u'g': {
        const uint32_t A = Args(ArgKind::Guid, nullptr);
        EmitText(Out, S, Widen(A == 0 ? "<null guid>"
                                      : GuidText(reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(A)))));
        break;
      }
      case u't': {
        const uint32_t A = Args(ArgKind::Time, nullptr);
        EmitText(Out, S, Widen(A == 0 ? "<null time>"
                                      : TimeText(reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(A)))));
        break;
      }
      case u'r':
        EmitText(Out, S, Widen(StatusText(Args(ArgKind::Status, nullptr))));
        break;
      case u'\n':
      case u'\r':
        EmitText(Out, S, LineEnd(I));
        break;
      default:  // "%", and any other character: itself, no argument
        // Width and precision still apply, so "%5i" prints four spaces and "i".
        EmitText(Out, S, std::u16string(1, Conversion));
        break;
    }
    At = I + 1;
  }
  return R;
}

}  // namespace format_model
