// Fields of packed hardware registers, declared the way a datasheet gives them (bits
// HIGH down to LOW of a register of type T) and composed without writing out shifts and
// masks. Everything is constexpr and stateless: a field is a type, a field value two
// constants or two values on the stack, so the code compiled is the same shifts and
// masks written by hand.
//
//   using FDBC = REGISTER_FIELD<UINT32, 29, 24>;
//   Control = Modify(Control, FDBC::Of(Count - 1) | FGO::Is<1>());  // other bits kept
//   const UINT8 Response = RESPONSE::Get(Status);
#pragma once

#include "pei/pi_types.h"

// Values for some fields of one register: which bits they cover and what they hold.
template <typename T>
struct FIELD_VALUE {
  T Mask;
  T Bits;
};

// Values of fields that do not overlap, together.
template <typename T>
constexpr FIELD_VALUE<T> operator|(FIELD_VALUE<T> A, FIELD_VALUE<T> B) {
  return {static_cast<T>(A.Mask | B.Mask), static_cast<T>(A.Bits | B.Bits)};
}

// A register value holding the given fields, every other bit 0.
template <typename T>
constexpr T Compose(FIELD_VALUE<T> Fields) {
  return Fields.Bits;
}

// Read-modify-write: Register with the given fields replaced and every bit outside them
// kept as it was.
template <typename T>
constexpr T Modify(T Register, FIELD_VALUE<T> Fields) {
  return static_cast<T>((Register & ~Fields.Mask) | Fields.Bits);
}

template <typename T, unsigned HIGH, unsigned LOW>
struct REGISTER_FIELD {
  static_assert(LOW <= HIGH && HIGH < 8 * sizeof(T), "bits HIGH:LOW lie inside the register");
  static constexpr unsigned WIDTH = HIGH - LOW + 1;
  static constexpr T MAX = static_cast<T>(WIDTH == 8 * sizeof(T) ? ~T{0} : (T{1} << WIDTH) - 1);
  static constexpr T MASK = static_cast<T>(MAX << LOW);

  // The field holding a constant; a value that does not fit fails the build.
  template <T VALUE>
  static constexpr FIELD_VALUE<T> Is() {
    static_assert(VALUE <= MAX, "the value does not fit in the field");
    return {MASK, static_cast<T>(VALUE << LOW)};
  }
  // The field holding a value known at run time, cut to the field's width.
  static constexpr FIELD_VALUE<T> Of(T Value) {
    return {MASK, static_cast<T>((Value << LOW) & MASK)};
  }
  // The field's value in Register.
  static constexpr T Get(T Register) { return static_cast<T>((Register & MASK) >> LOW); }
};
