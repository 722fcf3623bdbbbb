#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumastra {

// Parses a whole file as one JSON value. A file that cannot be read (not a regular file, over
// 1 MiB), is not UTF-8 JSON, is nested deeper than 64 levels, is
// empty or begins with a byte-order mark throws std::runtime_error with the reason.
nlohmann::ordered_json read_json_file(const std::filesystem::path& file);

// The same rules for a text already read: no byte-order mark, at most 64 levels deep.
nlohmann::ordered_json parse_json_text(std::string_view text);

}  // namespace lumastra
