/*
 * Turns parsed JSON into checked C++ values and throws a ScenarioError at the first bad one. A
 * path such as "calls[2].keys" is built up by MemberPath and IndexPath on the way down, so that
 * the error names the exact place. Fields reads one object: Optional and Required record each key
 * they are asked for and pass its value to a reader, and Done, which must come last, refuses the
 * keys nobody asked for. The Read functions each check one value's type and form before converting
 * it.
 */
#include "tools/scenario/json_fields.h"

#include <cctype>
#include <algorithm>
#include <charconv>
#include <cstdio>

namespace scenario {

void Refuse(const std::string &Path, const std::string &Reason) { throw ScenarioError(Path, Reason); }

// The outermost object has an empty path, so its members are named "calls" rather than ".calls".
std::string MemberPath(const std::string &Path, const std::string &Key) {
  return Path.empty() ? Key : Path + "." + Key;
}

std::string IndexPath(const std::string &Path, size_t Index) {
  return Path + "[" + std::to_string(Index) + "]";
}

namespace {
std::string TypeName(const Json &Value) {
  // Integers are tested first because is_number is true for them as well.
  if (Value.is_number_integer()) return "an integer";
  if (Value.is_number()) return "a number";
  return std::string("a") + (Value.is_object() || Value.is_array() ? "n " : " ") + Value.type_name();
}

// Takes decimal or 0x-prefixed text and fails on a sign, a blank or a value above 64 bits. "0x1F"
// gives 31, while "010" is decimal ten. A bare "0x" is too short for the prefix test, so it is
// parsed as decimal and fails at the x.
bool ParseUnsigned(std::string_view Text, uint64_t &Out) {
  int Base = 10;
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Text.remove_prefix(2);
    Base = 16;
  }
  if (Text.empty()) return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Out, Base);
  // from_chars stops at the first character it cannot use, so "12k" is caught only by requiring
  // that it reached the end.
  return Error == std::errc() && End == Text.data() + Text.size();
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}
}  // namespace

Fields::Fields(const Json &Object, std::string Path) : Object(Object), Path(std::move(Path)) {
  if (!Object.is_object()) {
    // The parameter Path has been moved from by now and hides the member, hence this->Path.
    Refuse(this->Path, "must be an object, got " + TypeName(Object));
  }
}

void Fields::Optional(const std::string &Key,
                      const std::function<void(const Json &, const std::string &)> &Read) {
  // Recorded even when the key is absent, so that Done can suggest it for a misspelled one.
  Known.insert(Key);
  const auto Found = Object.find(Key);
  // A key present with the value null still goes to Read, which has to accept or refuse it.
  if (Found != Object.end()) Read(*Found, MemberPath(Path, Key));
}

void Fields::Required(const std::string &Key,
                      const std::function<void(const Json &, const std::string &)> &Read) {
  if (!Object.contains(Key)) Refuse(MemberPath(Path, Key), "missing");
  Optional(Key, Read);
}

// Call this after every Optional and Required of the object; a key not yet asked for would be
// refused as unknown.
void Fields::Done() const {
  for (const auto &[Key, Value] : Object.items()) {
    if (Known.count(Key) == 0) {
      Refuse(MemberPath(Path, Key), "unknown field" + Suggestion(Key, {Known.begin(), Known.end()}));
    }
  }
}

std::string HexText(uint64_t Value) {
  char Text[24];
  snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

// Keeps both numbers of a message in the notation the user wrote: against a limit of 255, "0x100"
// is reported as larger than 0xFF, and 256 as larger than 255.
std::string InBaseOf(const Json &Written, uint64_t Value) {
  const bool Hexadecimal = Written.is_string() && Written.get<std::string>().size() > 1 &&
                           Written.get<std::string>()[0] == '0' &&
                           (Written.get<std::string>()[1] == 'x' || Written.get<std::string>()[1] == 'X');
  return Hexadecimal ? HexText(Value) : std::to_string(Value);
}

namespace {
// Single-character insertions, deletions and substitutions from A to B.
size_t EditDistance(const std::string &A, const std::string &B) {
  // One row of the distance table is enough: before it is overwritten, Row[J] holds the distance
  // from the previous prefix of A to the first J characters of B.
  std::vector<size_t> Row(B.size() + 1);
  for (size_t J = 0; J <= B.size(); J++) Row[J] = J;
  for (size_t I = 1; I <= A.size(); I++) {
    size_t Diagonal = Row[0];
    Row[0] = I;
    for (size_t J = 1; J <= B.size(); J++) {
      // Saved before the overwrite, since it is the diagonal neighbour of the next column.
      const size_t Above = Row[J];
      const bool Same = std::tolower(static_cast<unsigned char>(A[I - 1])) ==
                        std::tolower(static_cast<unsigned char>(B[J - 1]));
      // The three candidates are deleting from A, inserting from B, and substituting, which is
      // free when the letters differ only in case.
      Row[J] = std::min({Row[J] + 1, Row[J - 1] + 1, Diagonal + (Same ? 0 : 1)});
      Diagonal = Above;
    }
  }
  return Row[B.size()];
}
}  // namespace

std::string Suggestion(const std::string &Name, const std::vector<std::string> &Known) {
  // Close enough to be a typo: a third of the name's letters, at least two.
  const size_t Bound = std::max<size_t>(2, Name.size() / 3);
  size_t Best = Bound + 1;
  std::vector<std::string> Closest;
  for (const std::string &K : Known) {
    const size_t D = EditDistance(Name, K);
    // A strictly closer name throws out those gathered so far; names at an equal distance are all
    // offered.
    if (D < Best) {
      Best = D;
      Closest.clear();
    }
    if (D == Best) Closest.push_back(K);
  }
  if (Closest.empty()) return "";
  std::string Out = "; did you mean ";
  // Joins three names as "a, b or c".
  for (size_t I = 0; I < Closest.size(); I++) Out += (I == 0 ? "" : I + 1 == Closest.size() ? " or " : ", ") + Closest[I];
  return Out + "?";
}

uint64_t ReadUnsigned(const Json &Value, const std::string &Path, uint64_t Max) {
  uint64_t Number = 0;
  // The order matters: is_number_integer also holds for unsigned values, so the next branch is
  // left with the signed ones.
  if (Value.is_number_unsigned()) {
    Number = Value.get<uint64_t>();
  } else if (Value.is_number_integer()) {
    Refuse(Path, "must not be negative");
  } else if (Value.is_string()) {
    if (!ParseUnsigned(Value.get<std::string>(), Number)) {
      Refuse(Path, "'" + Value.get<std::string>() + "' is not a decimal or 0x-prefixed number");
    }
  } else {
    Refuse(Path, "must be a number, got " + TypeName(Value));
  }
  // Checked here once for numbers and strings alike, so a caller can narrow the result to any type
  // that holds Max.
  if (Number > Max) Refuse(Path, InBaseOf(Value, Number) + " is larger than " + InBaseOf(Value, Max));
  return Number;
}

bool ReadBool(const Json &Value, const std::string &Path) {
  if (!Value.is_boolean()) Refuse(Path, "must be true or false, got " + TypeName(Value));
  return Value.get<bool>();
}

std::string ReadString(const Json &Value, const std::string &Path) {
  if (!Value.is_string()) Refuse(Path, "must be a string, got " + TypeName(Value));
  return Value.get<std::string>();
}

EFI_GUID ReadGuid(const Json &Value, const std::string &Path) {
  std::string Text = ReadString(Value, Path);
  // Braces are accepted only as a pair around exactly 36 characters; otherwise they stay in the
  // text and fail the check below.
  if (Text.size() == 38 && Text.front() == '{' && Text.back() == '}') Text = Text.substr(1, 36);
  // 8-4-4-4-12 hexadecimal digits.
  constexpr size_t DASHES[] = {8, 13, 18, 23};
  bool Valid = Text.size() == 36;
  for (size_t I = 0; Valid && I < Text.size(); I++) {
    const bool Dash = I == DASHES[0] || I == DASHES[1] || I == DASHES[2] || I == DASHES[3];
    Valid = Dash ? Text[I] == '-' : HexDigit(Text[I]) >= 0;
  }
  if (!Valid) {
    Refuse(Path, "'" + Text + "' is not a GUID in registry form "
                 "(XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)");
  }
  // Reads digits most significant first, so "1A2B" gives 0x1A2B. It relies on the check above:
  // HexDigit's -1 would corrupt the value.
  auto Hex = [&](size_t At, size_t Digits) {
    uint32_t Out = 0;
    for (size_t I = 0; I < Digits; I++) Out = (Out << 4) | static_cast<uint32_t>(HexDigit(Text[At + I]));
    return Out;
  };
  EFI_GUID Guid{};
  Guid.Data1 = Hex(0, 8);
  Guid.Data2 = static_cast<UINT16>(Hex(9, 4));
  Guid.Data3 = static_cast<UINT16>(Hex(14, 4));
  // The fourth group fills the first two bytes of Data4 and the last group the other six, in
  // written order; the offsets 9, 14, 19 and 24 step over the dashes.
  Guid.Data4[0] = static_cast<UINT8>(Hex(19, 2));
  Guid.Data4[1] = static_cast<UINT8>(Hex(21, 2));
  for (size_t I = 0; I < 6; I++) Guid.Data4[2 + I] = static_cast<UINT8>(Hex(24 + 2 * I, 2));
  return Guid;
}

// Blanks may separate bytes but not split one: "DEAD" and "DE AD" give the same two bytes, "D EAD"
// is refused. An empty string gives no bytes.
std::vector<uint8_t> ReadHex(const Json &Value, const std::string &Path) {
  const std::string Text = ReadString(Value, Path);
  std::vector<uint8_t> Bytes;
  for (size_t I = 0; I < Text.size();) {
    if (Text[I] == ' ') {
      I++;
      continue;
    }
    // Tested before the second digit is used, so a lone last digit is never paired with a
    // character past the end.
    if (I + 1 >= Text.size() || Text[I + 1] == ' ') {
      Refuse(Path, "hex string of odd length: each byte takes two digits");
    }
    const int High = HexDigit(Text[I]);
    const int Low = HexDigit(Text[I + 1]);
    if (High < 0 || Low < 0) Refuse(Path, "'" + Text.substr(I, 2) + "' is not a hex byte");
    Bytes.push_back(static_cast<uint8_t>(High << 4 | Low));
    I += 2;
  }
  return Bytes;
}

// Read gets the elements in order, each with its indexed path; an empty array makes no call.
void ForEach(const Json &Value, const std::string &Path,
             const std::function<void(const Json &, const std::string &)> &Read) {
  if (!Value.is_array()) Refuse(Path, "must be an array, got " + TypeName(Value));
  for (size_t I = 0; I < Value.size(); I++) Read(Value[I], IndexPath(Path, I));
}

}  // namespace scenario
