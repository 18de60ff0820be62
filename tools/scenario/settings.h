// Command-line changes to a scenario document: FIELD=VALUE, where FIELD is a path such
// as "pch.config_table.policy" or "variables[0].size" and VALUE is JSON (a number, true,
// null, an object) or, when it does not read as JSON, a plain string.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace scenario {

// Sets the field, making the objects on its path as needed. Throws ScenarioError.
void ApplySetting(nlohmann::json &Document, const std::string &Setting);

}  // namespace scenario
