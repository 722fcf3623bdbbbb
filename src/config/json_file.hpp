#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace lumastra {

// Parses a whole file as one JSON value. A file that cannot be read (not a regular file, over
// 1 MiB), is not UTF-8 JSON, is nested deeper than 64 levels, is
// empty or begins with a byte-order mark throws std::runtime_error with the reason.
nlohmann::ordered_json read_json_file(const std::filesystem::path& file);

}  // namespace lumastra
