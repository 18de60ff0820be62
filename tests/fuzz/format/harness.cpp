// The format engine against its model: every entry point (FormatToBuffer,
// FormatMessageV, FormatMessage), one- and two-byte formats and output, count-only mode,
// every buffer size with its cut, and the refusals. The buffer is exactly BufferSize
// characters, so a write past it is a sanitizer report; what lies between the
// terminator and the end must stay untouched.
//
// Input: U32 caller flags, U8 size selector, U16 size, U8 entry point, Blob format, then
// the pool that the arguments the format asks for are drawn from.
#include <cstring>
#include <deque>
#include <vector>

#include "format/format.h"
#include "tests/fuzz/format/format_input.h"
#include "tests/fuzz/format/format_model.h"
#include "tests/fuzz/support/fuzz_bytes.h"
#include "tests/fuzz/support/oracle.h"

namespace {

constexpr const char *HARNESS = "format";
constexpr UINT8 GUARD = 0xA5;
constexpr UINT32 CALLER_FLAGS = FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT | FMT_COUNT_ONLY;
constexpr UINT32 SIZE_LIMIT = 1000000;
constexpr size_t VARIADIC_SLOTS = 16;

static_assert(sizeof(VA_LIST) == sizeof(UINT32 *), "IA-32 argument lists are a slot pointer");

// The argument list the model asks for, with the objects its addresses point at.
class Arguments {
 public:
  explicit Arguments(fuzz::Reader &Pool) : Pool(Pool) {}

  uint32_t Next(format_model::ArgKind Kind, uint64_t *Wide) {
    using format_model::ArgKind;
    switch (Kind) {
      case ArgKind::Star: return Push(format_input::StarValue(Pool.U16(), Pool.U16()));
      case ArgKind::Value64: {
        *Wide = Pool.U64();
        Push(static_cast<uint32_t>(*Wide));
        Push(static_cast<uint32_t>(*Wide >> 32));
        return 0;
      }
      case ArgKind::Value32:
      case ArgKind::Char: return Push(Pool.U32());
      case ArgKind::Status: return Push(format_input::StatusValue(Pool.U8(), Pool.U32()));
      case ArgKind::AsciiString: return Object(Pool.Blob(format_input::MAX_STRING), 1);
      case ArgKind::WideString: return Object(Pool.Blob(format_input::MAX_STRING), 2);
      case ArgKind::Guid:
      case ArgKind::Time: return Object(Pool.Take(16), 0);
    }
    return 0;
  }

  VA_LIST List() {
    if (Slots.empty()) Slots.push_back(0);
    VA_LIST Marker;
    UINT32 *First = Slots.data();
    std::memcpy(&Marker, &First, sizeof(First));
    return Marker;
  }
  const std::vector<UINT32> &Values() const { return Slots; }

 private:
  uint32_t Push(uint32_t V) {
    Slots.push_back(V);
    return V;
  }
  // A NUL-terminated string of Terminator-byte characters (0: a 16-byte object), or
  // NULL when the pool says so; each in a block of its exact size.
  uint32_t Object(fuzz::Bytes Content, size_t Terminator) {
    if ((Pool.U8() & 7) == 7) return Push(0);
    if (Terminator == 0) Content.resize(16, 0);
    if (Terminator == 2 && Content.size() % 2 != 0) Content.pop_back();
    Content.insert(Content.end(), Terminator, 0);
    Kept.push_back(Content);
    return Push(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Kept.back().data())));
  }

  fuzz::Reader &Pool;
  std::vector<UINT32> Slots;
  std::deque<fuzz::Bytes> Kept;
};

std::string Describe(const fuzz::Bytes &Format, UINT32 Flags, UINT32 Size) {
  return "format \"" + fuzz::Escaped(std::string(Format.begin(), Format.end())) + "\" flags " +
         std::to_string(Flags) + " size " + std::to_string(Size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::Reader In(Data, Size);
  UINT32 Flags = In.U32();
  UINT32 BufferSize = format_input::BufferSize(In.U8(), In.U16());
  const UINT8 Entry = In.U8() % 3;
  fuzz::Bytes FormatBytes = In.Blob(format_input::MAX_FORMAT);
  if (Entry == 1) Flags = 0, BufferSize = 255;  // FormatMessageV's own size and flags
  if (Entry == 2) Flags &= ~FMT_COUNT_ONLY & CALLER_FLAGS;
  const bool WideFormat = (Flags & FMT_WIDE_FORMAT) != 0;
  const bool WideOutput = (Flags & FMT_WIDE_OUTPUT) != 0;
  const bool CountOnly = (Flags & FMT_COUNT_ONLY) != 0;
  const bool NullBuffer = Entry == 0 && (Flags & 0x80000000u) != 0;

  // The format characters up to the first NUL, and the format in its own exact block.
  std::u16string Chars;
  const size_t Step = WideFormat ? 2 : 1;
  for (size_t I = 0; I + Step <= FormatBytes.size(); I += Step) {
    const char16_t C = WideFormat ? char16_t(FormatBytes[I] | (FormatBytes[I + 1] << 8)) : FormatBytes[I];
    if (C == 0) break;
    Chars.push_back(C);
  }
  std::vector<UINT8> Format(Chars.size() * Step + Step, 0);
  for (size_t I = 0; I < Chars.size(); I++) {
    Format[I * Step] = static_cast<UINT8>(Chars[I]);
    if (WideFormat) Format[I * Step + 1] = static_cast<UINT8>(Chars[I] >> 8);
  }

  Arguments Args(In);
  const format_model::Result Expected = format_model::Render(
      Chars, [&](format_model::ArgKind K, uint64_t *W) { return Args.Next(K, W); });
  if (Entry == 2 && Args.Values().size() > VARIADIC_SLOTS) return 0;

  const size_t CharBytes = WideOutput ? 2 : 1;
  const bool Refused = BufferSize > SIZE_LIMIT || (BufferSize == 0 && !CountOnly);
  // The buffer: exactly BufferSize characters (one guard character when it is refused).
  const size_t Allocated = (BufferSize <= SIZE_LIMIT && BufferSize != 0 ? BufferSize : 1) * CharBytes;
  std::vector<UINT8> Buffer(Allocated, GUARD);
  VOID *Target = NullBuffer ? nullptr : Buffer.data();

  UINT32 Result = 0;
  if (Entry == 0) {
    Result = FormatToBuffer(Target, BufferSize, Flags, Format.data(), Args.List());
  } else if (Entry == 1) {
    Result = FormatMessageV(reinterpret_cast<CHAR8 *>(Target), reinterpret_cast<CHAR8 *>(Format.data()),
                            Args.List());
  } else {
    UINT32 S[VARIADIC_SLOTS] = {};
    for (size_t I = 0; I < Args.Values().size(); I++) S[I] = Args.Values()[I];
    Result = FormatMessage(Target, BufferSize, Flags, Format.data(), S[0], S[1], S[2], S[3], S[4],
                           S[5], S[6], S[7], S[8], S[9], S[10], S[11], S[12], S[13], S[14], S[15]);
  }

  const std::string Case = Describe(FormatBytes, Flags, BufferSize);
  auto Untouched = [&](size_t FromChar) {
    for (size_t I = FromChar * CharBytes; I < Buffer.size(); I++) {
      if (Buffer[I] != GUARD) return false;
    }
    return true;
  };
  if (Refused || (NullBuffer && !CountOnly)) {
    FUZZ_CHECK(HARNESS, Result == 0, Case + ": a refused call must answer 0");
    FUZZ_CHECK(HARNESS, Untouched(0), Case + ": a refused call wrote to the buffer");
    return 0;
  }
  const size_t Full = Expected.Text.size();
  if (CountOnly) {
    const size_t Want = BufferSize == 0 ? Full : std::min<size_t>(Full, BufferSize - 1);
    FUZZ_CHECK(HARNESS, Expected.Unchecked || Result == Want,
               Case + ": count " + std::to_string(Result) + ", model " + std::to_string(Want));
    FUZZ_CHECK(HARNESS, Untouched(0), Case + ": count-only mode wrote to the buffer");
    return 0;
  }
  FUZZ_CHECK(HARNESS, Result < BufferSize, Case + ": result beyond the buffer");
  auto CharAt = [&](size_t I) {
    return WideOutput ? UINT16(Buffer[2 * I] | (Buffer[2 * I + 1] << 8)) : UINT16(Buffer[I]);
  };
  FUZZ_CHECK(HARNESS, CharAt(Result) == 0, Case + ": no terminator after the text");
  FUZZ_CHECK(HARNESS, Untouched(Result + 1), Case + ": bytes after the terminator written");
  if (Expected.Unchecked) return 0;
  const size_t Want = std::min<size_t>(Full, BufferSize - 1);
  std::string Got, Model;
  for (size_t I = 0; I < Result; I++) Got.push_back(static_cast<char>(CharAt(I)));
  for (size_t I = 0; I < Want; I++) Model.push_back(static_cast<char>(Expected.Text[I]));
  bool Same = Result == Want;
  for (size_t I = 0; Same && I < Want; I++) {
    const UINT16 M = WideOutput ? Expected.Text[I] : UINT16(Expected.Text[I] & 0xFF);
    Same = CharAt(I) == M;
  }
  FUZZ_CHECK(HARNESS, Same,
             Case + ": engine \"" + fuzz::Escaped(Got) + "\", model \"" + fuzz::Escaped(Model) + "\"");
  return 0;
}
