#include "config/json_file.hpp"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/files.hpp"
#include "platform/utf8_path.hpp"

namespace lumastra {
namespace {

std::runtime_error file_error(int error, const std::filesystem::path& file) {
  return std::runtime_error(std::generic_category().message(error) + ": '" + platform::utf8_of(file) + "'");
}

std::string read_whole(const std::filesystem::path& file) {
  platform::RegularFile source(file);
  std::string text;
  char buffer[65536];
  for (long long got = 0; (got = source.read(buffer, sizeof buffer)) != 0;) {
    if (got < 0) throw file_error(errno, file);
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

nlohmann::ordered_json read_json_file(const std::filesystem::path& file) {
  const std::string text = read_whole(file);
  // nlohmann skips a leading byte-order mark; a UTF-8 reader of JSON must not.
  if (text.starts_with("\xEF\xBB\xBF"))
    throw std::runtime_error("Unexpected UTF-8 BOM: line 1 column 1 (char 0)");
  return nlohmann::ordered_json::parse(text);
}

}  // namespace lumastra
