/*
 * Converts multipart file names two ways: decoding only the three escapes curl writes, and mapping
 * a sent name to one that stays inside the uploads folder. A name that could leave the folder gets
 * the "unsafe-" prefix with '/', '%' and NUL escaped.
 */
#include "form_filename.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace image_host {

namespace {

// The hex digits are kept in upper case; same_hex upper-cases the sent digits, so "%0a" decodes
// too.
constexpr std::array<std::pair<std::string_view, char>, 3> form_escapes{{
    {"22", '"'},
    {"0D", '\r'},
    {"0A", '\n'},
}};

bool same_hex(std::string_view a, std::string_view b) {
  return std::toupper(static_cast<unsigned char>(a[0])) == b[0] &&
         std::toupper(static_cast<unsigned char>(a[1])) == b[1];
}

}  // namespace

std::string decode_form_filename(std::string_view raw) {
  std::string name;
  name.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char decoded = raw[i];
    // A '%' with fewer than two characters after it, or followed by any other pair, stays literal.
    // Example: "a%22b" becomes a, '"', b; i skips the two hex digits.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      for (const auto& [hex, byte] : form_escapes) {
        if (same_hex(raw.substr(i + 1, 2), hex)) {
          decoded = byte;
          i += 2;
          break;
        }
      }
    }
    name += decoded;
  }
  return name;
}

// Example: "../x" contains '/', so it becomes "unsafe-..%2Fx".
std::string storage_name(std::string_view sent_name) {
  const bool plain = !sent_name.empty() && sent_name != "." && sent_name != ".." &&
                     sent_name.find('/') == std::string_view::npos &&
                     sent_name.find('\0') == std::string_view::npos;
  if (plain) return std::string(sent_name);
  std::string derived = "unsafe-";
  for (const char c : sent_name) {
    if (c == '/')
      derived += "%2F";
    else if (c == '%')
      derived += "%25";
    else if (c == '\0')
      derived += "%00";
    else
      derived += c;
  }
  return derived;
}

}  // namespace image_host
