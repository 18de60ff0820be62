// What a harness does when the code under test disagrees with its oracle: print what
// was expected and what came, then abort, so that libFuzzer keeps the input as a
// finding and the replay runner fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

[[noreturn]] inline void Fail(const char *Harness, const std::string &What) {
  std::fprintf(stderr, "%s: oracle mismatch: %s\n", Harness, What.c_str());
  std::abort();
}

// Printable form of a byte string: C escapes for everything outside 0x20..0x7E.
inline std::string Escaped(const std::string &Text) {
  std::string Out;
  char Hex[8];
  for (unsigned char C : Text) {
    if (C >= 0x20 && C < 0x7F && C != '\\') {
      Out.push_back(static_cast<char>(C));
    } else {
      std::snprintf(Hex, sizeof(Hex), "\\x%02X", C);
      Out += Hex;
    }
  }
  return Out;
}

}  // namespace fuzz

#define FUZZ_CHECK(Harness, Condition, What) \
  do {                                       \
    if (!(Condition)) ::fuzz::Fail(Harness, What); \
  } while (0)
