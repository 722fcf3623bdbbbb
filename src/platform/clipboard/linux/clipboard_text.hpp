#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumastra::platform {

// The text on offer in the encodings the selection targets need: UTF-8 always, Latin-1
// (the STRING target) only when every character of the text has a Latin-1 code.
struct ClipboardText {
  std::string utf8;
  std::optional<std::string> latin1;
};

ClipboardText make_clipboard_text(std::string utf8);

// Latin-1 bytes of a UTF-8 text, or nothing when the text is not valid UTF-8 or holds a
// character above U+00FF.
std::optional<std::string> utf8_to_latin1(std::string_view utf8);

}  // namespace lumastra::platform
