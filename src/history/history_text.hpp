#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/upload_record.hpp"

namespace lumastra {

// What a history file's text holds: the records that parse, oldest first, and why anything
// else was left out.
struct ParsedHistory {
  std::vector<UploadRecord> records;
  std::optional<std::string> damage;
};

// The history file's text: a JSON array, one record per line, so that a damaged file still
// gives up every line that is whole.
std::string history_text(const std::vector<UploadRecord>& records);

// Reads what parses. A record needs a web link (is_web_link); other fields of the wrong type
// read as empty. A text that is no JSON array is read line by line.
ParsedHistory parse_history(std::string_view text);

}  // namespace lumastra
