// An independent model of the format engine's output, written from how the engine is
// meant to behave (conversion specifications, fills, numbers, line ends, firmware
// conversions), not from its code. It also decides which arguments each conversion
// takes, so a harness can build the argument list the format asks for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace format_model {

// What a conversion asks of the argument list, in the order the format asks it.
enum class ArgKind { Star, Value32, Value64, Char, AsciiString, WideString, Guid, Time, Status };

// Gives the value of the next argument of a kind: for the address kinds, the address of
// an object the caller keeps alive, or 0 for NULL.
using ArgSource = std::function<uint32_t(ArgKind, uint64_t *Wide)>;

struct Result {
  std::u16string Text;  // the whole output, before any cut to a buffer
  // A width or precision of 0x8000 or more was met: its fill is the engine's own choice
  // (the engine treats fill lengths as signed), so only safety is checked.
  bool Unchecked = false;
};

// Format is the sequence of format characters (already masked), NUL excluded.
Result Render(const std::u16string &Format, const ArgSource &Args);

}  // namespace format_model
