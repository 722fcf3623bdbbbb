/*
 * Decides whether a JSON value counts as set, one rule per JSON type.
 */
#include "config/truthiness.hpp"
#include "text/ascii_case.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace lumastra {
namespace {

bool says_no(const std::string& value) {
  const std::string text = lower_ascii(value);
  // Compared after ASCII lowercasing, so "No" and "FALSE" also say no.
  static const std::array<std::string, 3> negatives{"false", "0", "no"};
  return std::find(negatives.begin(), negatives.end(), text) != negatives.end();
}

}  // namespace

bool json_truthy(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      // Integers are compared as doubles, so 0, 0.0 and -0.0 are false and 0.5 is true.
      return value.get<double>() != 0.0;
    case nlohmann::json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      return !text.empty() && !says_no(text);
    }
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      return !value.empty();
    default:
      // Null, and any type not listed above, is false.
      return false;
  }
}

}  // namespace lumastra
