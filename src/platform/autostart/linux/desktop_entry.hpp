#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lumastra::platform {

// Desktop Entry files (freedesktop.org), as the XDG autostart folders hold them.

// A value of type string: backslash, line breaks and tabs escaped.
std::string desktop_string_value(std::string_view text);

// One argument of an Exec value, quoted whole: the characters that keep a meaning inside
// double quotes escaped with a backslash and "%" doubled, then the value's own escapes.
std::string desktop_exec_argument(std::string_view argument);

// The autostart entry that starts `executable` with "--startup" in its own folder.
std::string autostart_entry_text(const std::filesystem::path& executable);

}  // namespace lumastra::platform
