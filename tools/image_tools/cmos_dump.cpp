#include "tools/image_tools/cmos_dump.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <sstream>

#include "tools/image_tools/image_error.h"

namespace image_tools {

namespace {

// What a dump of bytes can hold: the upper bank's indexes 0x80 to 0xFF alone, or both
// banks (indexes 0x00 to 0xFF, the upper bank's 0x80 to 0xFF from offset 0x80, as a
// tool that reads the two banks one after the other writes them).
constexpr size_t UPPER_HALF_SIZE = 128;
constexpr size_t BOTH_BANKS_SIZE = 256;
constexpr size_t UPPER_HALF_FIRST = 0x80;
// Linux's /dev/nvram: the lower bank without the clock registers, indexes 0x0E to 0x7F.
constexpr size_t DEV_NVRAM_SIZE = 114;
// Hex dumps are read into at most this many bytes; a CMOS dump needs 256.
constexpr size_t LARGEST_TEXT_DUMP = 0x1000;
// No dump tool writes longer lines; longer ones are refused before a pattern is tried on them.
constexpr size_t LONGEST_DUMP_LINE = 256;
constexpr const char *EMU_CMOS_PREFIX = "EMU: cmos ";
constexpr const char *REPORT_CMOS_TITLE = "CMOS boot record bytes changed:";

// A dump's bytes by offset in the file it was taken from; none where a text dump has no byte.
using FileBytes = std::vector<std::optional<uint8_t>>;

std::string LineText(size_t Line) { return "line " + std::to_string(Line) + ": "; }

bool IsText(const std::vector<uint8_t> &Dump) {
  for (uint8_t C : Dump) {
    if (C != '\n' && C != '\r' && C != '\t' && (C < 0x20 || C > 0x7E)) return false;
  }
  return true;
}

// The bytes of a dump of the file: the upper bank's half or both banks.
CmosDump FromFileBytes(const FileBytes &File, const std::string &Form) {
  CmosDump D;
  D.Form = Form;
  if (File.size() == DEV_NVRAM_SIZE) {
    throw InputError("114 bytes are what Linux's /dev/nvram gives: the lower bank's indexes 0x0E to 0x7F, "
                     "the clock registers left out; the boot records live in the upper bank (0x90 to 0xFF), "
                     "which /dev/nvram does not reach: dump both banks (nvramtool -b FILE, or nvramtool -x)");
  }
  if (File.size() != UPPER_HALF_SIZE && File.size() != BOTH_BANKS_SIZE) {
    throw InputError(std::to_string(File.size()) +
                     " bytes: a dump holds 128 bytes (the upper bank's 0x80 to 0xFF) or 256 (both banks)");
  }
  const size_t From = File.size() - UPPER_HALF_SIZE;
  for (size_t I = 0; I < UPPER_HALF_SIZE; I++) D.Bank[UPPER_HALF_FIRST + I] = File[From + I];
  D.Holds = File.size() == BOTH_BANKS_SIZE
                ? "256 bytes: both banks, the upper bank's indexes 0x80 to 0xFF from offset 0x80"
                : "128 bytes: the upper bank's indexes 0x80 to 0xFF";
  return D;
}

// Hex words: each an even run of hex digits, two a byte in order ("be16" is BE 16).
std::vector<uint8_t> HexWords(const std::string &Area, size_t Line) {
  std::istringstream Words(Area);
  std::vector<uint8_t> Out;
  std::string Word;
  while (Words >> Word) {
    const bool Hex = Word.size() % 2 == 0 && Word.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!Hex) throw InputError(LineText(Line) + "\"" + Word + "\" is not a hex byte");
    for (size_t I = 0; I < Word.size(); I += 2) Out.push_back(static_cast<uint8_t>(std::stoul(Word.substr(I, 2), nullptr, 16)));
  }
  return Out;
}

std::vector<std::string> Lines(const std::string &Text) {
  std::vector<std::string> Out;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Out.push_back(Line);
  }
  return Out;
}

bool Blank(const std::string &Line) { return Line.find_first_not_of(" \t") == std::string::npos; }

bool Matches(const std::string &Line, std::smatch &M, const std::regex &Pattern) {
  return Line.size() <= LONGEST_DUMP_LINE && std::regex_match(Line, M, Pattern);
}

// A hex dump tool's layout: each line an offset and the bytes there. A line "*" stands
// for repeats of the line before it up to the next offset, and a last line holding an
// offset alone gives the length.
struct OffsetLayout {
  const char *Form;
  std::regex Line;  // group 1: the offset; group 2: the bytes' hex words
  int Radix;        // of the offset
};

const std::vector<OffsetLayout> &OffsetLayouts() {
  static const std::vector<OffsetLayout> LAYOUTS = {
      {"nvramtool -x", std::regex(R"(^([0-9a-fA-F]{4}) \| ([0-9a-fA-F ]*?) \|.*$)"), 16},
      {"xxd", std::regex(R"(^([0-9a-fA-F]{8}): ([0-9a-fA-F ]*?)(  .*)?$)"), 16},
      {"hexdump -C", std::regex(R"(^([0-9a-fA-F]{8})(?:  ([0-9a-fA-F ]*?) *\|.*\|)?$)"), 16},
      {"od -A x -t x1", std::regex(R"(^([0-9a-fA-F]{6})((?: [0-9a-fA-F]{2})*)$)"), 16},
      {"od -t x1", std::regex(R"(^([0-7]{7})((?: [0-9a-fA-F]{2})*)$)"), 8},
  };
  return LAYOUTS;
}

void Place(FileBytes &File, size_t Offset, const std::vector<uint8_t> &Bytes, size_t Line) {
  if (Offset + Bytes.size() > LARGEST_TEXT_DUMP) {
    throw InputError(LineText(Line) + "offset " + Hex(Offset + Bytes.size()) + " lies past any CMOS dump");
  }
  if (File.size() < Offset + Bytes.size()) File.resize(Offset + Bytes.size());
  for (size_t I = 0; I < Bytes.size(); I++) File[Offset + I] = Bytes[I];
}

CmosDump ReadOffsetLayout(const OffsetLayout &L, const std::vector<std::string> &Text) {
  FileBytes File;
  std::vector<uint8_t> Previous;
  bool Repeat = false;
  for (size_t N = 0; N < Text.size(); N++) {
    const std::string &Line = Text[N];
    if (Blank(Line)) continue;
    if (Line == "*") {
      Repeat = true;
      continue;
    }
    std::smatch M;
    if (!Matches(Line, M, L.Line)) {
      throw InputError(LineText(N + 1) + "not a line of a " + L.Form + " dump as the first line is");
    }
    const size_t Offset = std::stoul(M[1].str(), nullptr, L.Radix);
    if (Offset < File.size()) throw InputError(LineText(N + 1) + "offset " + Hex(Offset) + " goes back");
    if (Repeat && !Previous.empty()) {
      for (size_t At = File.size(); At + Previous.size() <= Offset; At += Previous.size()) Place(File, At, Previous, N + 1);
    }
    Repeat = false;
    Previous = HexWords(M[2].str(), N + 1);
    Place(File, Offset, Previous, N + 1);
    // The offset alone, as hexdump and od end their dumps: the length.
    if (Previous.empty() && File.size() < Offset) File.resize(Offset);
  }
  return FromFileBytes(File, L.Form);
}

// Lines that name the bank index of their first byte: "A0: BE 16 ..." (and the emulated
// board's console, whose other lines are skipped).
CmosDump ReadIndexedLines(const std::vector<std::string> &Text, bool Console) {
  CmosDump D;
  D.Form = Console ? "the emulated board's console (EMU: cmos lines)" : "index: bytes lines";
  static const std::regex INDEXED(R"(^\s*([0-9a-fA-F]{2}):(.*)$)");
  for (size_t N = 0; N < Text.size(); N++) {
    std::string Line = Text[N];
    if (Console) {
      const size_t At = Line.find(EMU_CMOS_PREFIX);
      if (At == std::string::npos) continue;
      Line = Line.substr(At + std::string(EMU_CMOS_PREFIX).size());
    }
    if (Blank(Line)) continue;
    std::smatch M;
    if (!Matches(Line, M, INDEXED)) {
      throw InputError(LineText(N + 1) + "\"" + Line + "\" does not start with an index (\"A0:\")");
    }
    size_t Index = std::stoul(M[1].str(), nullptr, 16);
    for (uint8_t Byte : HexWords(M[2].str(), N + 1)) {
      if (Index >= UPPER_BANK_SIZE) throw InputError(LineText(N + 1) + "more bytes than the bank holds (past 0xFF)");
      D.Bank[Index++] = Byte;
    }
  }
  return D;
}

// isr boot's report: the bytes each stage changed, "0xA0: 0x00 -> 0xA8"; the last value
// a byte was given is what the bank holds.
CmosDump ReadBootReport(const std::vector<std::string> &Text) {
  CmosDump D;
  D.Form = "isr boot's report (CMOS boot record bytes changed)";
  static const std::regex CHANGE(R"(^\s*0x([0-9a-fA-F]{2}): 0x[0-9a-fA-F]{2} -> 0x([0-9a-fA-F]{2})\s*$)");
  for (const std::string &Line : Text) {
    std::smatch M;
    if (Matches(Line, M, CHANGE)) {
      D.Bank[std::stoul(M[1].str(), nullptr, 16)] = static_cast<uint8_t>(std::stoul(M[2].str(), nullptr, 16));
    }
  }
  return D;
}

// isr boot --json: every "cmos_changed" list, in the order the report holds them.
void ApplyChanges(const nlohmann::ordered_json &J, CmosBank &Bank) {
  if (J.is_object()) {
    for (const auto &[Key, Value] : J.items()) {
      if (Key != "cmos_changed" || !Value.is_array()) {
        ApplyChanges(Value, Bank);
        continue;
      }
      for (const auto &C : Value) {
        if (!C.is_object() || !C.contains("index") || !C.contains("after") || !C["index"].is_number_unsigned() ||
            !C["after"].is_number_unsigned() || C["index"].get<unsigned>() >= UPPER_BANK_SIZE ||
            C["after"].get<unsigned>() > 0xFF) {
          throw InputError("cmos_changed: " + C.dump() + " is not an index and a byte");
        }
        Bank[C["index"].get<unsigned>()] = static_cast<uint8_t>(C["after"].get<unsigned>());
      }
    }
  } else if (J.is_array()) {
    for (const auto &Item : J) ApplyChanges(Item, Bank);
  }
}

CmosDump ReadBootJson(const std::string &Text) {
  CmosDump D;
  D.Form = "isr boot --json report (cmos_changed)";
  nlohmann::ordered_json J;
  try {
    J = nlohmann::ordered_json::parse(Text);
  } catch (const nlohmann::json::exception &E) {
    throw InputError(std::string("not a JSON report: ") + E.what());
  }
  ApplyChanges(J, D.Bank);
  return D;
}

// Bare hex words (xxd -p, or bytes pasted by hand): the bytes of the file from offset 0.
CmosDump ReadBareHex(const std::vector<std::string> &Text) {
  FileBytes File;
  for (size_t N = 0; N < Text.size(); N++) {
    std::vector<uint8_t> Bytes = HexWords(Text[N], N + 1);
    Place(File, File.size(), Bytes, N + 1);
  }
  return FromFileBytes(File, "plain hex (xxd -p)");
}

std::string Describe(const CmosBank &Bank) {
  size_t Count = 0, First = UPPER_BANK_SIZE, Last = 0;
  for (size_t I = 0; I < Bank.size(); I++) {
    if (!Bank[I]) continue;
    Count++;
    First = std::min(First, I);
    Last = I;
  }
  if (Count == 0) throw InputError("the dump holds no CMOS bytes");
  return std::to_string(Count) + " bytes of the upper bank, indexes " + Hex(First, 2) + " to " + Hex(Last, 2);
}

CmosDump ReadText(const std::string &Text) {
  const std::vector<std::string> L = Lines(Text);
  const size_t FirstLine = Text.find_first_not_of(" \t\r\n");
  if (FirstLine == std::string::npos) throw InputError("the dump holds no CMOS bytes");
  CmosDump D;
  if (Text[FirstLine] == '{') {
    D = ReadBootJson(Text);
  } else if (Text.find(EMU_CMOS_PREFIX) != std::string::npos || Text.find("EMU: ") != std::string::npos) {
    D = ReadIndexedLines(L, true);
  } else if (Text.find(REPORT_CMOS_TITLE) != std::string::npos) {
    D = ReadBootReport(L);
  } else {
    const std::string &First = *std::find_if(L.begin(), L.end(), [](const std::string &S) { return !Blank(S); });
    std::smatch M;
    for (const OffsetLayout &Layout : OffsetLayouts()) {
      if (Matches(First, M, Layout.Line) && First.find(' ') != std::string::npos) return ReadOffsetLayout(Layout, L);
    }
    static const std::regex INDEX_FIRST(R"(^\s*[0-9a-fA-F]{2}:.*$)");
    if (Matches(First, M, INDEX_FIRST)) {
      D = ReadIndexedLines(L, false);
    } else {
      return ReadBareHex(L);
    }
  }
  D.Holds = Describe(D.Bank);
  return D;
}

CmosDump ReadRaw(const std::vector<uint8_t> &Dump) {
  FileBytes File(Dump.begin(), Dump.end());
  return FromFileBytes(File, "raw bytes");
}

}  // namespace

CmosDump ReadCmosDump(const std::vector<uint8_t> &Dump) {
  if (Dump.empty()) throw InputError("the dump is empty");
  const bool Text = IsText(Dump);
  if (Text && Dump.size() != UPPER_HALF_SIZE && Dump.size() != BOTH_BANKS_SIZE && Dump.size() != DEV_NVRAM_SIZE) {
    return ReadText(std::string(Dump.begin(), Dump.end()));
  }
  // Bytes of a dump's size that happen to be printable are still taken as text when they
  // read as text; as a raw bank otherwise.
  if (Text) {
    try {
      return ReadText(std::string(Dump.begin(), Dump.end()));
    } catch (const InputError &) {
    }
  }
  return ReadRaw(Dump);
}

}  // namespace image_tools
