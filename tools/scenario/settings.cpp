/*
 * Sets one value in a JSON document by a path given as text. ParsePath splits and checks the whole
 * path first, so a malformed path is refused before the document changes; ApplySetting then walks
 * the steps with a pointer into the document. Both depend on Refuse throwing, since the code after
 * a refusal assumes the check passed.
 */
#include "tools/scenario/settings.h"

#include <cctype>
#include <charconv>

#include "tools/scenario/json_fields.h"

namespace scenario {

namespace {
// One step of a field path: a member name, or an array index.
struct Step {
  std::string Key;
  bool IsIndex = false;
  size_t Index = 0;
};

// "variables[0].size" gives the steps variables, index 0 and size.
std::vector<Step> ParsePath(const std::string &Path, const std::string &Setting) {
  std::vector<Step> Steps;
  size_t I = 0;
  auto Bad = [&] { Refuse("--set " + Setting, "'" + Path + "' is not a field path (a.b[0].c)"); };
  while (I < Path.size()) {
    size_t End = I;
    while (End < Path.size() && (std::isalnum(static_cast<unsigned char>(Path[End])) || Path[End] == '_')) End++;
    if (End == I) Bad();
    Steps.push_back({Path.substr(I, End - I)});
    I = End;
    while (I < Path.size() && Path[I] == '[') {
      const size_t Close = Path.find(']', I);
      if (Close == std::string::npos || Close == I + 1) Bad();
      const std::string Digits = Path.substr(I + 1, Close - I - 1);
      size_t Index = 0;
      const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Index);
      // The number must use up all the digits, so "2x", "-1" and an overflowing index are refused.
      if (Error != std::errc() || End != Digits.data() + Digits.size()) Bad();
      Steps.push_back({"", true, Index});
      I = Close + 1;
    }
    if (I < Path.size()) {
      if (Path[I] != '.' || I + 1 == Path.size()) Bad();
      I++;
    }
  }
  if (Steps.empty()) Bad();
  return Steps;
}
}  // namespace

void ApplySetting(nlohmann::json &Document, const std::string &Setting) {
  const size_t Equals = Setting.find('=');
  if (Equals == std::string::npos) Refuse("--set " + Setting, "must be FIELD=VALUE");
  const std::string Path = Setting.substr(0, Equals);
  const std::string Text = Setting.substr(Equals + 1);
  // Parsing without exceptions lets text that is not JSON become a string: 5 is a number, fast a
  // string.
  nlohmann::json Value = nlohmann::json::parse(Text, nullptr, false);
  if (Value.is_discarded()) Value = Text;

  nlohmann::json *At = &Document;
  std::string Where;
  for (const Step &S : ParsePath(Path, Setting)) {
    if (S.IsIndex) {
      Where = IndexPath(Where, S.Index);
      // With two elements, index 2 appends and index 3 is refused.
      if (!At->is_array() || S.Index > At->size()) {
        Refuse(Where, "no such element to set (an array may grow by one at its end)");
      }
      if (S.Index == At->size()) At->push_back(nullptr);
      At = &(*At)[S.Index];
    } else {
      Where = MemberPath(Where, S.Key);
      // Only null becomes an object; a number or string on the path is refused.
      if (At->is_null()) *At = nlohmann::json::object();
      if (!At->is_object()) Refuse(Where, "its parent is not an object");
      At = &(*At)[S.Key];
    }
  }
  *At = std::move(Value);
}

}  // namespace scenario
