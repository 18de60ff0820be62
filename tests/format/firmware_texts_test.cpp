// The firmware conversions: GUID (g), time (t) and status (r).
#include <gtest/gtest.h>

#include "format/format.h"
#include "format_check.h"

namespace {

using format_check::ExpectCases;
using format_check::Render;

// Pairs fixed GUIDs, times and status codes with the text that %g, %t and %r give for them. Render
// formats the arguments and returns the text; the tables hand it to ExpectCases, which names the
// format of a row that differs, while the two status loops compare directly and name the code.
// Render also repeats the formatting with smaller buffers and in two-byte modes, so a row checks
// truncation along with the text.
constexpr EFI_GUID SAMPLE_GUID = {0x00112233, 0x4455, 0x6677,
                                  {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
// Small values show the zero padding: 1 fills eight digits as 00000001, 2 fills four as 0002, and
// the byte 10 prints as 0A.
constexpr EFI_GUID SMALL_GUID = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr EFI_GUID ZERO_GUID = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr EFI_GUID ONES_GUID = {0xFFFFFFFF, 0xFFFF, 0xFFFF,
                                {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
// Typed nulls reach the variadic call as full pointers; a plain 0 would be passed as an int.
const EFI_GUID *const NO_GUID = nullptr;
const EFI_TIME *const NO_TIME = nullptr;

TEST(Guid, ThirtySixUpperCaseCharactersInStoredByteOrder) {
  ExpectCases({
      {Render("%g", &SAMPLE_GUID), "00112233-4455-6677-8899-AABBCCDDEEFF"},
      {Render("%g", &SMALL_GUID), "00000001-0002-0003-0405-060708090A0B"},
      {Render("%g", &ZERO_GUID), "00000000-0000-0000-0000-000000000000"},
      {Render("%g", &ONES_GUID), "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
      {Render("%g", NO_GUID), "<null guid>"},
      {Render("%.8g|%40g|", &SAMPLE_GUID, &SMALL_GUID),
       "00112233|    00000001-0002-0003-0405-060708090A0B|"},
      // Each conversion renders into the value buffer afresh.
      {Render("[%g] %r %d [%g]", &SAMPLE_GUID, EFI_NOT_FOUND, 7, &SMALL_GUID),
       "[00112233-4455-6677-8899-AABBCCDDEEFF] Not Found 7 "
       "[00000001-0002-0003-0405-060708090A0B]"},
  });
}

TEST(Time, MonthDayYearHourMinute) {
  const EFI_TIME NewYearsEve = {2024, 12, 31, 23, 59, 58, 0, 0, 0, 0, 0};
  const EFI_TIME Early = {5, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0};
  // Fields past their usual range keep every digit: the digit counts are minimums.
  const EFI_TIME Wide = {65535, 255, 200, 100, 199, 0, 0, 0, 0, 0, 0};
  ExpectCases({
      {Render("%t", &NewYearsEve), "12/31/2024  23:59"},
      {Render("%t", &Early), "01/02/0005  03:04"},
      {Render("%t", &Wide), "255/200/65535  100:199"},
      {Render("%t", NO_TIME), "<null time>"},
      {Render("%.10t|", &NewYearsEve), "12/31/2024|"},
  });
}

struct StatusCase {
  UINT32 Status;
  const char *Text;
};

TEST(Status, EveryNamedStatus) {
  // Bit 31 separates errors from warnings, so one low number can have two meanings: 0x00000004 is
  // a warning, 0x80000004 is Bad Buffer Size.
  const StatusCase Named[] = {
      {0x00000000, "Success"},
      {0x00000001, "Warning Unknown Glyph"},
      {0x00000002, "Warning Delete Failure"},
      {0x00000003, "Warning Write Failure"},
      {0x00000004, "Warning Buffer Too Small"},
      {0x00000005, "Warning Stale Data"},
      {0x80000001, "Load Error"},
      {0x80000002, "Invalid Parameter"},
      {0x80000003, "Unsupported"},
      {0x80000004, "Bad Buffer Size"},
      {0x80000005, "Buffer Too Small"},
      {0x80000006, "Not Ready"},
      {0x80000007, "Device Error"},
      {0x80000008, "Write Protected"},
      {0x80000009, "Out of Resources"},
      {0x8000000A, "Volume Corrupt"},
      {0x8000000B, "Volume Full"},
      {0x8000000C, "No Media"},
      {0x8000000D, "Media changed"},
      {0x8000000E, "Not Found"},
      {0x8000000F, "Access Denied"},
      {0x80000010, "No Response"},
      {0x80000011, "No mapping"},
      {0x80000012, "Time out"},
      {0x80000013, "Not started"},
      {0x80000014, "Already started"},
      {0x80000015, "Aborted"},
      {0x80000016, "ICMP Error"},
      {0x80000017, "TFTP Error"},
      {0x80000018, "Protocol Error"},
      {0x80000019, "Incompatible Version"},
      {0x8000001A, "Security Violation"},
      {0x8000001B, "CRC Error"},
      {0x8000001C, "End of Media"},
      {0x8000001D, "Reserved (29)"},
      {0x8000001E, "Reserved (30)"},
      {0x8000001F, "End of File"},
      {0x80000020, "Invalid Language"},
      {0x80000021, "Compromised Data"},
  };
  for (const StatusCase &C : Named) {
    EXPECT_EQ(Render("%r", C.Status).Text, C.Text) << std::hex << C.Status;
  }
}

TEST(Status, UnnamedStatusesAsEightHexadecimalDigits) {
  // Values beside the named ranges, and two that differ from a named code only above the low byte:
  // a lookup by the low byte alone would call 0x00000100 Success and 0x80000101 Load Error.
  const StatusCase Unnamed[] = {
      {0x00000006, "00000006"}, {0x80000000, "80000000"}, {0x80000022, "80000022"},
      {0x7FFFFFFF, "7FFFFFFF"}, {0xFFFFFFFF, "FFFFFFFF"}, {0x00000100, "00000100"},
      {0x80000101, "80000101"},
  };
  for (const StatusCase &C : Unnamed) {
    EXPECT_EQ(Render("%r", C.Status).Text, C.Text) << std::hex << C.Status;
  }
}

// Precision sets both the longest and the shortest text, so .10 puts three blanks before the seven
// letters of Success. A code without a name is padded the same way: eight digits in width 12 leave
// four blanks.
TEST(Status, WidthAndPrecisionApplyToTheName) {
  ExpectCases({
      {Render("%.3r", EFI_SUCCESS), "Suc"},
      {Render("%.10r", EFI_SUCCESS), "   Success"},
      {Render("%-12r|", EFI_NOT_FOUND), "Not Found   |"},
      {Render("%12r", 6), "    00000006"},
      {Render("Install IsRecovery PPI: %r\n", EFI_SUCCESS), "Install IsRecovery PPI: Success\r\n"},
  });
}

}  // namespace
