#include "config/json_file.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lumastra {
namespace {

std::runtime_error file_error(int error, const std::filesystem::path& file) {
  return std::runtime_error(std::generic_category().message(error) + ": '" + file.string() + "'");
}

std::string read_whole(const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> stream(std::fopen(file.c_str(), "rb"),
                                                           &std::fclose);
  if (!stream) throw file_error(errno, file);
  std::string text;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream.get())) > 0) text.append(buffer, got);
  if (std::ferror(stream.get())) throw file_error(errno, file);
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
