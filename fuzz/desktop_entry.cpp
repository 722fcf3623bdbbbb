// The autostart entry for a program at any path: the path comes back whole from the Exec
// and Path values as a reader of desktop entries undoes their escapes, and it never adds a
// line to the entry.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/autostart/linux/desktop_entry.hpp"

namespace {

// A string value's escapes undone: \s \n \t \r \\.
std::optional<std::string> read_string_value(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      text += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's': text += ' '; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case '\\': text += '\\'; break;
      default: return std::nullopt;
    }
  }
  return text;
}

// The first Exec argument, quoted: inside the quotes a backslash escapes the next character
// and "%%" is a literal "%". Nothing when it is not one well-formed quoted argument.
std::optional<std::string> read_quoted_argument(std::string_view exec, std::string_view& rest) {
  if (exec.empty() || exec.front() != '"') return std::nullopt;
  std::string argument;
  for (std::size_t i = 1; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == '"') {
      rest = exec.substr(i + 1);
      return argument;
    }
    if (c == '\\') {
      if (++i == exec.size()) return std::nullopt;
      const char escaped = exec[i];
      if (escaped != '"' && escaped != '`' && escaped != '$' && escaped != '\\') return std::nullopt;
      argument += escaped;
    } else if (c == '%') {
      if (++i == exec.size() || exec[i] != '%') return std::nullopt;
      argument += '%';
    } else if (c == '`' || c == '$') {
      return std::nullopt;
    } else {
      argument += c;
    }
  }
  return std::nullopt;
}

std::string_view value_of(std::string_view entry, std::string_view key) {
  const std::size_t start = entry.find("\n" + std::string(key) + "=");
  if (start == std::string_view::npos) std::abort();
  const std::size_t value_start = start + key.size() + 2;
  return entry.substr(value_start, entry.find('\n', value_start) - value_start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  // A path of the system holds no NUL byte.
  if (path.find('\0') != std::string::npos || path.empty()) return 0;
  const std::string program = path.front() == '/' ? path : "/" + path;

  const std::string entry = lumastra::platform::autostart_entry_text(program);
  std::size_t lines = 0;
  for (const char c : entry) lines += c == '\n';
  if (lines != 7) std::abort();

  const std::optional<std::string> exec = read_string_value(value_of(entry, "Exec"));
  if (!exec) std::abort();
  std::string_view rest;
  if (read_quoted_argument(*exec, rest) != program || rest != " --startup") std::abort();

  const std::string folder = std::filesystem::path(program).parent_path().string();
  if (read_string_value(value_of(entry, "Path")) != folder) std::abort();
  return 0;
}
