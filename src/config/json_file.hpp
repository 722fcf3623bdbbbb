#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumastra {

// Parses a whole file as one JSON value. A file that cannot be read (not a regular file, over
// 1 MiB), is not UTF-8 JSON, is nested deeper than 64 levels, is
// empty or begins with a byte-order mark throws a std::exception with the reason.
nlohmann::ordered_json read_json_file(const std::filesystem::path& file);

// A JSON text nested deeper than 64 levels: walking what it would build could take the stack.
class JsonTooDeep : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses `text` as one JSON value, no deeper than 64 levels. Throws nlohmann's parse_error for
// text that is not JSON, its out_of_range for a number no double holds (1e400) and JsonTooDeep
// for text nested deeper.
nlohmann::ordered_json parse_json_text(std::string_view text);

}  // namespace lumastra
