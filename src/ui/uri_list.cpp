/*
 * Turns what a drop or a selection delivers into file paths. selection_bytes undoes Tk's form of a
 * selection given as space-separated 0x bytes. paths_of_uri_list splits a URI list into lines,
 * skips blank and comment lines, and turns each file URI into its percent-decoded path. Any other
 * line is kept as it is.
 */
#include "ui/uri_list.hpp"
#include "text/ascii_case.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace lumastra {
namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// "0x" and one or two hexadecimal digits, as Tk writes each byte.
std::optional<char> hex_byte(std::string_view token) {
  // Only a lowercase 0x followed by one or two digits is accepted, so the value never passes 255.
  if (token.size() < 3 || token.size() > 4 || token[0] != '0' || token[1] != 'x') return std::nullopt;
  int value = 0;
  for (const char c : token.substr(2)) {
    const std::optional<int> digit = hex_digit(c);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
  }
  return static_cast<char>(value);
}

std::string percent_decoded(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A % is decoded only when it has two characters after it and both are hexadecimal; otherwise
    // it is copied as it stands, as with a trailing %2.
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::optional<int> high = hex_digit(text[i + 1]);
      const std::optional<int> low = hex_digit(text[i + 2]);
      if (high && low) {
        bytes += static_cast<char>(*high * 16 + *low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return bytes;
}

bool starts_with_file_scheme(std::string_view line) {
  return lower_ascii(std::string(line.substr(0, 5))) == "file:";
}

// "file:///p", "file://host/p" and "file:/p" name the path "/p".
std::string path_of_file_uri(std::string_view uri) {
  std::string_view rest = uri.substr(5);
  if (rest.starts_with("//")) {
    const std::size_t path_start = rest.find('/', 2);
    rest = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  }
  return percent_decoded(rest);
}

}  // namespace

std::string selection_bytes(std::string_view text) {
  std::string bytes;
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == ' ') {
      ++start;
      continue;
    }
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::optional<char> byte = hex_byte(text.substr(start, end - start));
    // A single token that is not a byte means the text is not in this form, so the text comes back
    // unchanged; text made only of spaces does too. Example: 0x4 0x1f gives the bytes 4 and 31.
    if (!byte) return std::string(text);
    bytes += *byte;
    start = end;
  }
  return bytes.empty() ? std::string(text) : bytes;
}

std::vector<std::string> paths_of_uri_list(std::string_view list) {
  std::vector<std::string> paths;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find('\n'), list.size());
    std::string_view line = list.substr(0, end);
    list.remove_prefix(std::min(end + 1, list.size()));
    // A line may end in CR LF, and a line that starts with # is a comment.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // The file: scheme is matched in any letter case.
    paths.push_back(starts_with_file_scheme(line) ? path_of_file_uri(line) : std::string(line));
  }
  return paths;
}

}  // namespace lumastra
