/*
 * Checks the copy, zero-fill and GUID comparison helpers on small buffers. The copy tests run a
 * table of overlapping and separate ranges and compare the whole buffer with one filled by way of
 * a bounce buffer, so a wrong copy direction or a stray write shows as a differing byte.
 */
#include "pei/mem.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"

namespace {

// Copies Length bytes from Src to Dst inside one buffer, and the same through a
// separate buffer, and compares the two results.
struct Overlap {
  const char *Name;
  // Each offset plus Length must stay within the 32-byte buffer; the furthest end in the table is
  // 20 + 7 = 27.
  int DestinationOffset;
  int SourceOffset;
  UINT32 Length;
};
void PrintTo(const Overlap &C, std::ostream *Out) {
  *Out << "destination " << C.DestinationOffset << ", source " << C.SourceOffset << ", length "
       << C.Length;
}

class MemCopyOverlap : public testing::TestWithParam<Overlap> {};

TEST_P(MemCopyOverlap, MatchesCopyThroughSeparateBuffer) {
  const Overlap C = GetParam();
  std::array<UINT8, 32> Actual;
  // The 32 bytes all differ (0xA0 to 0xBF), so a byte taken from the wrong place cannot pass
  // unnoticed.
  for (size_t I = 0; I < Actual.size(); I++) Actual[I] = static_cast<UINT8>(0xA0 + I);
  std::array<UINT8, 32> Expected = Actual;
  std::array<UINT8, 32> Bounce;
  std::memcpy(Bounce.data(), Expected.data() + C.SourceOffset, C.Length);
  std::memcpy(Expected.data() + C.DestinationOffset, Bounce.data(), C.Length);

  VOID *Result = MemCopy(Actual.data() + C.DestinationOffset, Actual.data() + C.SourceOffset,
                         C.Length);
  EXPECT_EQ(Result, Actual.data() + C.DestinationOffset);
  EXPECT_EQ(Actual, Expected);
}

// With destination 9 and source 8, a plain forward byte copy would spread byte 8 (0xA8) over the
// whole range; the other direction has the mirrored problem.
INSTANTIATE_TEST_SUITE_P(Directions, MemCopyOverlap,
                         testing::Values(Overlap{"OneByteAboveCopiesBackward", 9, 8, 8},
                                         Overlap{"OneByteBelowCopiesForward", 7, 8, 8},
                                         Overlap{"ApartWordThenThreeBytes", 20, 0, 7},
                                         Overlap{"InsideOddLength", 4, 2, 13},
                                         Overlap{"BelowOddLength", 0, 3, 13},
                                         Overlap{"SamePlace", 8, 8, 8}),
                         CaseName{});

TEST(MemCopy, LengthZeroOrSamePlaceTouchesNothing) {
  // Pointers into no memory at all: any access would fault.
  auto *Bogus = reinterpret_cast<VOID *>(0x10);
  EXPECT_EQ(MemCopy(Bogus, reinterpret_cast<VOID *>(0x20), 0), Bogus);
  EXPECT_EQ(MemCopy(Bogus, Bogus, 100), Bogus);
}

TEST(MemZero, ClearsExactlyItsRange) {
  std::array<UINT8, 8> Bytes;
  Bytes.fill(0x5A);
  EXPECT_EQ(MemZero(Bytes.data(), 6), Bytes.data());
  // The last two bytes act as a guard: a fill rounded up to a whole word would clear them.
  EXPECT_EQ(Bytes, (std::array<UINT8, 8>{0, 0, 0, 0, 0, 0, 0x5A, 0x5A}));
  EXPECT_EQ(MemZero(Bytes.data() + 6, 0), Bytes.data() + 6);
  EXPECT_EQ(Bytes[6], 0x5A);
}

TEST(GuidEquals, ComparesAllSixteenBytes) {
  const EFI_GUID A = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  EFI_GUID B = A;
  EXPECT_TRUE(GuidEquals(&A, &A));
  EXPECT_TRUE(GuidEquals(&A, &B));
  // One bit flipped in the last byte, and below in the first field, catches a comparison that
  // stops early or skips an end.
  B.Data4[7] ^= 1;
  EXPECT_FALSE(GuidEquals(&A, &B));
  B = A;
  B.Data1 ^= 0x80000000;
  EXPECT_FALSE(GuidEquals(&A, &B));
}

}  // namespace
