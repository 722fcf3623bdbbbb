#include "config/json_file.hpp"

#include <stdexcept>
#include <string>

#include "base/files.hpp"

namespace lumastra {
namespace {

// A settings document is a few hundred bytes; the bounds keep a hostile one from taking the
// memory, or, nested deep, the stack of whatever walks it later (saving, printing, freeing).
constexpr std::uint64_t kMaxJsonBytes = 1024 * 1024;
constexpr int kMaxJsonDepth = 64;

bool within_depth(int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json&) {
  using Event = nlohmann::ordered_json::parse_event_t;
  if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxJsonDepth)
    throw JsonTooDeep("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  return true;
}

}  // namespace

nlohmann::ordered_json parse_json_text(std::string_view text) {
  return nlohmann::ordered_json::parse(text, within_depth);
}

nlohmann::ordered_json read_json_file(const std::filesystem::path& file) {
  const std::string text = platform::read_small_file(file, kMaxJsonBytes);
  // nlohmann skips a leading byte-order mark; a UTF-8 reader of JSON must not.
  if (text.starts_with("\xEF\xBB\xBF"))
    throw std::runtime_error("Unexpected UTF-8 BOM: line 1 column 1 (char 0)");
  return parse_json_text(text);
}

}  // namespace lumastra
