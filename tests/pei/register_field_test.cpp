/*
 * Checks typed register fields of 8, 16 and 32 bits: composing a value from fields, merging fields
 * into an old value and reading them back.
 */
#include "pei/register_field.h"

#include <gtest/gtest.h>

namespace {

using LOW_NIBBLE = REGISTER_FIELD<UINT16, 3, 0>;
using COUNT = REGISTER_FIELD<UINT32, 29, 24>;
using GO = REGISTER_FIELD<UINT32, 16, 16>;
using WHOLE = REGISTER_FIELD<UINT32, 31, 0>;
using TOP_BIT = REGISTER_FIELD<UINT8, 7, 7>;

TEST(RegisterField, ModifyReplacesTheFieldsAndKeepsEveryOtherBit) {
  // Clearing bits 29 to 24 gives 0xC0FFFFFF, and clearing bit 16 then gives 0xC0FEFFFF.
  EXPECT_EQ(Modify<UINT32>(0xFFFFFFFF, COUNT::Of(0) | GO::Is<0>()), 0xC0FEFFFFu);
  EXPECT_EQ(Modify<UINT32>(0x12345678, COUNT::Of(0x2A) | GO::Is<1>()), 0x2A355678u);
  EXPECT_EQ(Modify<UINT16>(0xABCD, LOW_NIBBLE::Is<0x3>()), 0xABC3);
}

TEST(RegisterField, ComposeSetsOnlyTheFieldsGiven) {
  EXPECT_EQ(Compose(COUNT::Of(63) | GO::Is<1>()), 0x3F010000u);
  EXPECT_EQ(Compose(TOP_BIT::Is<1>()), 0x80);
}

TEST(RegisterField, RunTimeValuesAreCutToTheFieldAndReadBack) {
  EXPECT_EQ(Compose(COUNT::Of(0x41)), 0x01000000u);  // 65 does not fit in 6 bits
  EXPECT_EQ(COUNT::Get(0xFFFFFFFF), 0x3Fu);
  EXPECT_EQ(LOW_NIBBLE::Get(0x00F7), 0x7);
  EXPECT_EQ(TOP_BIT::Get(0x7F), 0);
  // A field as wide as its register.
  EXPECT_EQ(WHOLE::MASK, 0xFFFFFFFFu);
  // Shifting a 32-bit value by 32 is undefined in C++, so a mask built as (1 << width) - 1 would
  // break for this field.
  EXPECT_EQ(WHOLE::Get(0xDEADBEEF), 0xDEADBEEFu);
  EXPECT_EQ(Modify<UINT32>(0x12345678, WHOLE::Of(0xCAFEF00D)), 0xCAFEF00Du);
}

}  // namespace
