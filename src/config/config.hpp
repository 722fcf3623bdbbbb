#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumastra {

// The configuration record: keys keep the order in which they were read or added, and are
// written back in that order.
using Config = nlohmann::ordered_json;

inline constexpr std::string_view config_file_name = "korvelle_config.json";
inline constexpr std::string_view settings_file_name = "desktop_config.json";
inline constexpr std::string_view default_server_url = "https://korvelle.net";

Config default_config();

// Reads the configuration once at start. A file that parses wins whole, whatever it holds;
// otherwise the defaults. Never fails.
Config load_config(const std::filesystem::path& file = config_file_name);

// The settings file's text: indentation 2, non-ASCII as itself, CRLF line breaks.
std::string settings_text(const Config& record);

// Writes the whole record. The new text goes to a temporary file that then replaces the old
// one, so a failed write leaves the previous settings intact. Throws on failure.
void write_config(const Config& record, const std::filesystem::path& file = settings_file_name);

// A flag key read as a boolean; `fallback` when the key is missing. Throws when the record
// is not a JSON object.
bool read_flag(const Config& record, const char* key, bool fallback);

}  // namespace lumastra
