#include "platform/clipboard/linux/clipboard_text.hpp"

namespace lumastra::platform {

std::optional<std::string> utf8_to_latin1(std::string_view utf8) {
  std::string latin1;
  latin1.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      latin1.push_back(static_cast<char>(byte));
      continue;
    }
    // Two-byte sequences led by C2 or C3 are exactly U+0080..U+00FF; every other lead byte
    // is either invalid or a character beyond Latin-1.
    if ((byte != 0xC2 && byte != 0xC3) || i + 1 == utf8.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(utf8[++i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    latin1.push_back(static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F)));
  }
  return latin1;
}

ClipboardText make_clipboard_text(std::string utf8) {
  auto latin1 = utf8_to_latin1(utf8);
  return ClipboardText{std::move(utf8), std::move(latin1)};
}

}  // namespace lumastra::platform
