// Formats one case the way every caller mode would and checks the modes against each
// other: the full text, count-only with and without a buffer, every smaller buffer
// size (guard bytes after the buffer must stay untouched), two-byte output and
// two-byte format. Disagreements are reported as test failures naming the format.
#pragma once

#include <gtest/gtest.h>
#include <stdarg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/format.h"

namespace format_check {

constexpr UINT32 FULL_SIZE = 1024;
constexpr size_t GUARD_CHARS = 16;
constexpr UINT8 GUARD_BYTE = 0xA5;

struct Rendered {
  std::string Format;
  std::string Text;
};

inline std::u16string Widen(const char *Text) {
  std::u16string Wide;
  for (const char *C = Text; *C != 0; C++) Wide.push_back(static_cast<UINT8>(*C));
  return Wide;
}

// Bytes [From, Bytes.size()) still hold the guard pattern.
inline bool UntouchedFrom(const std::vector<UINT8> &Bytes, size_t From) {
  for (size_t I = From; I < Bytes.size(); I++) {
    if (Bytes[I] != GUARD_BYTE) return false;
  }
  return true;
}

// Formats into a guarded buffer of Size characters of Width bytes; returns the result
// and the characters before the terminator (the low byte of each two-byte character).
struct Output {
  UINT32 Result;
  std::string Text;
  std::string HighBytes;
  std::vector<UINT8> Bytes;
};

inline Output FormatInto(UINT32 Size, UINT32 Flags, const VOID *Format, va_list Args) {
  const size_t Width = (Flags & FMT_WIDE_OUTPUT) != 0 ? 2 : 1;
  Output Out;
  Out.Bytes.assign((Size + GUARD_CHARS) * Width, GUARD_BYTE);
  va_list Copy;
  va_copy(Copy, Args);
  Out.Result = FormatToBuffer(Out.Bytes.data(), Size, Flags, Format, Copy);
  va_end(Copy);
  for (UINT32 I = 0; I < Out.Result && I < Size; I++) {
    Out.Text.push_back(static_cast<char>(Out.Bytes[I * Width]));
    if (Width == 2) Out.HighBytes.push_back(static_cast<char>(Out.Bytes[I * Width + 1]));
  }
  return Out;
}

inline UINT32 CountOnly(UINT32 Size, VOID *Buffer, const VOID *Format, UINT32 Flags,
                        va_list Args) {
  va_list Copy;
  va_copy(Copy, Args);
  const UINT32 Result = FormatToBuffer(Buffer, Size, Flags | FMT_COUNT_ONLY, Format, Copy);
  va_end(Copy);
  return Result;
}

// Every buffer size from 1 to one past the text: the first Size - 1 characters are
// kept, the terminator follows them, nothing after it is touched, and count-only with
// that size gives the same result and writes nothing.
inline void CheckEverySize(const char *Label, UINT32 Flags, const VOID *Format,
                           const std::string &Full, va_list Args) {
  const size_t Width = (Flags & FMT_WIDE_OUTPUT) != 0 ? 2 : 1;
  for (UINT32 Size = 1; Size <= Full.size() + 1; Size++) {
    const Output Cut = FormatInto(Size, Flags, Format, Args);
    const UINT32 Kept = std::min<UINT32>(static_cast<UINT32>(Full.size()), Size - 1);
    EXPECT_EQ(Cut.Result, Kept) << Label << " size " << Size;
    EXPECT_EQ(Cut.Text, Full.substr(0, Kept)) << Label << " size " << Size;
    const size_t Nul = Cut.Result * Width;
    EXPECT_TRUE(Cut.Bytes[Nul] == 0 && (Width == 1 || Cut.Bytes[Nul + 1] == 0))
        << Label << " size " << Size << ": no terminator after the kept characters";
    EXPECT_TRUE(UntouchedFrom(Cut.Bytes, Nul + Width)) << Label << " size " << Size;

    std::vector<UINT8> Untouched((Size + GUARD_CHARS) * Width, GUARD_BYTE);
    EXPECT_EQ(CountOnly(Size, Untouched.data(), Format, Flags, Args), Kept)
        << Label << " count-only, size " << Size;
    EXPECT_TRUE(UntouchedFrom(Untouched, 0)) << Label << " count-only wrote, size " << Size;
  }
}

inline Rendered RenderV(const char *Format, va_list Args) {
  Rendered R{Format, ""};
  const Output Full = FormatInto(FULL_SIZE, 0, Format, Args);
  EXPECT_LT(Full.Result, FULL_SIZE - 1) << Format << ": case too long for the checker";
  R.Text = Full.Text;
  EXPECT_EQ(Full.Bytes[Full.Result], 0) << Format;
  EXPECT_TRUE(UntouchedFrom(Full.Bytes, Full.Result + 1)) << Format;
  EXPECT_EQ(CountOnly(0, nullptr, Format, 0, Args), Full.Result) << Format << " count-only";
  CheckEverySize(Format, 0, Format, R.Text, Args);

  // Two-byte output carries the same characters, widened, and cuts the same way.
  const Output Wide = FormatInto(FULL_SIZE, FMT_WIDE_OUTPUT, Format, Args);
  EXPECT_EQ(Wide.Result, Full.Result) << Format << " wide output";
  EXPECT_EQ(Wide.Text, R.Text) << Format << " wide output";
  CheckEverySize(Format, FMT_WIDE_OUTPUT, Format, R.Text, Args);

  // A two-byte format string means the same.
  const std::u16string WideFormat = Widen(Format);
  const Output FromWide = FormatInto(FULL_SIZE, FMT_WIDE_FORMAT, WideFormat.c_str(), Args);
  EXPECT_EQ(FromWide.Result, Full.Result) << Format << " wide format";
  EXPECT_EQ(FromWide.Text, R.Text) << Format << " wide format";
  return R;
}

inline Rendered Render(const char *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  Rendered R = RenderV(Format, Args);
  va_end(Args);
  return R;
}

// One case of a table: what Render produced and what it should be.
struct Case {
  Rendered Actual;
  std::string Expected;
};

inline void ExpectCases(const std::vector<Case> &Cases) {
  for (const Case &C : Cases) {
    EXPECT_EQ(C.Actual.Text, C.Expected) << "format \"" << C.Actual.Format << "\"";
  }
}

}  // namespace format_check
