#pragma once

#include <nlohmann/json.hpp>

namespace lumastra {

// Whether a JSON value counts as set: true, a non-zero number, a non-empty array or object, or
// a non-empty string other than "false", "0" or "no" in any case. Absent values are the
// caller's matter.
bool json_truthy(const nlohmann::ordered_json& value);

}  // namespace lumastra
