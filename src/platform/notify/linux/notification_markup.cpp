/*
 * Copies the text byte by byte, putting each &, < and > as its entity and every other byte, quotes
 * included, as it is.
 */
#include "platform/notify/linux/notification_markup.hpp"

namespace lumastra::platform {

std::string escape_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace lumastra::platform
