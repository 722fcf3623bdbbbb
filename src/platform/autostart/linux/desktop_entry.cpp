#include "platform/autostart/linux/desktop_entry.hpp"

namespace lumastra::platform {

std::string desktop_string_value(std::string_view text) {
  std::string value;
  value.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

// The string escapes come last: a reader undoes them before it splits the arguments, so a
// backslash of the path ends up as four.
std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return desktop_string_value(quoted);
}

std::string autostart_entry_text(const std::filesystem::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Lumastra\n"
         "Exec=" + desktop_exec_argument(executable.string()) + " --startup\n"
         "Path=" + desktop_string_value(executable.parent_path().string()) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace lumastra::platform
