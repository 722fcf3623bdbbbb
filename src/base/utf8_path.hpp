#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lumastra::platform {

// The program keeps text in UTF-8. A path built from a plain std::string reads it in the
// system's narrow encoding, which on Windows is an ANSI code page, not UTF-8; these two go
// through char8_t so that the text means the same on every system.
inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace lumastra::platform
