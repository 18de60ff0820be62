// Strict reading of JSON values into scenario fields: every refusal names the field's
// path and the reason; an object's unknown keys are refused once it has been read.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pei/pi_types.h"
#include "tools/scenario/scenario.h"

namespace scenario {

using Json = nlohmann::json;

[[noreturn]] void Refuse(const std::string &Path, const std::string &Reason);

// The members of one JSON object, read by name.
class Fields {
 public:
  Fields(const Json &Object, std::string Path);
  // Calls Read with the member and its path when the member is there.
  void Optional(const std::string &Key, const std::function<void(const Json &, const std::string &)> &Read);
  void Required(const std::string &Key, const std::function<void(const Json &, const std::string &)> &Read);
  bool Has(const std::string &Key) const { return Object.contains(Key); }
  // Names a member without reading it (a field read elsewhere), so Done accepts it.
  void Allow(const std::string &Key) { Known.insert(Key); }
  // Refuses the first member no call asked for.
  void Done() const;

 private:
  const Json &Object;
  std::string Path;
  std::set<std::string> Known;
};

std::string MemberPath(const std::string &Path, const std::string &Key);
std::string IndexPath(const std::string &Path, size_t Index);

// Value written as the user wrote Written: 0x-prefixed hexadecimal when Written is such a
// string, decimal otherwise.
std::string InBaseOf(const Json &Written, uint64_t Value);
std::string HexText(uint64_t Value);  // 0x-prefixed, upper-case digits

// The names of Known closest to Name (a typo's likely meaning), as "; did you mean A or
// B?", or nothing when none is close.
std::string Suggestion(const std::string &Name, const std::vector<std::string> &Known);

// An unsigned number no larger than Max, as a JSON integer or a string in decimal or
// 0x-prefixed hexadecimal.
uint64_t ReadUnsigned(const Json &Value, const std::string &Path, uint64_t Max);
bool ReadBool(const Json &Value, const std::string &Path);
std::string ReadString(const Json &Value, const std::string &Path);
// A GUID in registry form, with or without braces.
EFI_GUID ReadGuid(const Json &Value, const std::string &Path);
// Bytes as hexadecimal digits, two per byte; blanks between bytes are allowed.
std::vector<uint8_t> ReadHex(const Json &Value, const std::string &Path);
// Each element of an array, with its path.
void ForEach(const Json &Value, const std::string &Path,
             const std::function<void(const Json &, const std::string &)> &Read);

}  // namespace scenario
