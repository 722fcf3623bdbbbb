/*
 * Turns upload records into the history file's text and back. Each record is written as one
 * compact JSON object on its own line inside an array, so that a text that no longer parses whole
 * can still be read line by line. Both ways of reading go through record_of. The damage text names
 * the parser's error, a byte-order mark, a text that is not an array, or how many entries were
 * dropped.
 */
#include "history/history_text.hpp"

#include <nlohmann/json.hpp>

#include "base/utf8_path.hpp"
#include "config/json_file.hpp"

namespace lumastra {

namespace {

using Json = nlohmann::ordered_json;

// Keys keep this order because the JSON type is ordered. An absent flow or an empty local copy is
// written as null, which reads back as an empty field.
std::string line_of(const UploadRecord& record) {
  Json line;
  line["link"] = record.link;
  line["server_filename"] = record.server_filename;
  line["original_filename"] = record.original_filename;
  line["time"] = record.time;
  line["flow"] = record.flow ? Json(std::string(flow_name(*record.flow))) : Json();
  line["local_copy"] = record.local_copy.empty() ? Json() : Json(platform::utf8_of(record.local_copy));
  // Names come from disks and hosts: bytes that are not UTF-8 are replaced, never refused.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A missing key, or a value of another type such as a number or null, yields an empty string
// instead of an error.
std::string text_field(const Json& value, const char* key) {
  const auto found = value.find(key);
  return found != value.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<UploadRecord> record_of(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  UploadRecord record{text_field(value, "link"), text_field(value, "server_filename"),
                      text_field(value, "original_filename"), text_field(value, "time"),
                      flow_from_name(text_field(value, "flow")),
                      platform::path_from_utf8(text_field(value, "local_copy"))};
  if (!is_web_link(record.link)) return std::nullopt;
  return record;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The whole lines of a damaged file, each a record of its own.
ParsedHistory parse_lines(std::string_view text, std::string damage) {
  ParsedHistory parsed{{}, std::move(damage)};
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Every record line but the last carries the array's comma, and the brackets sit on lines of
    // their own, as history_text writes them.
    if (line.ends_with(',')) line.remove_suffix(1);
    if (line.empty() || line == "[" || line == "]") continue;
    try {
      // A line that is not one whole JSON object, or that has no web link, is dropped without
      // changing the damage text.
      if (auto record = record_of(parse_json_text(line))) parsed.records.push_back(std::move(*record));
    } catch (const std::exception&) {
    }
  }
  return parsed;
}

}  // namespace

std::string history_text(const std::vector<UploadRecord>& records) {
  std::string text = "[";
  for (std::size_t i = 0; i < records.size(); ++i) text += (i == 0 ? "\n" : ",\n") + line_of(records[i]);
  return text + "\n]\n";
}

ParsedHistory parse_history(std::string_view text) {
  // The program writes no byte-order mark: a file that has one was written by something else.
  if (text.starts_with("\xEF\xBB\xBF")) return parse_lines(text.substr(3), "Unexpected UTF-8 BOM: line 1 column 1 (char 0)");
  Json whole;
  try {
    whole = parse_json_text(text);
  } catch (const std::exception& e) {
    return parse_lines(text, e.what());
  }
  // Valid JSON that is not an array gives no records at all; it is not read line by line.
  if (!whole.is_array()) return {{}, "not a list of uploads"};
  ParsedHistory parsed;
  std::size_t unknown = 0;
  for (const Json& value : whole) {
    if (auto record = record_of(value)) {
      parsed.records.push_back(std::move(*record));
    } else {
      ++unknown;
    }
  }
  if (unknown > 0) parsed.damage = std::to_string(unknown) + " entries without a web link";
  return parsed;
}

}  // namespace lumastra
