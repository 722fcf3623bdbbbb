#pragma once

#include <cstdio>
#include <string_view>

namespace lumastra::platform {

// Writes `text`, UTF-8, to `stream` (stdout or stderr) and flushes it. A Windows console is
// given UTF-16, so that Turkish letters and emoji read right whatever its code page.
void write_console(std::FILE* stream, std::string_view text);

}  // namespace lumastra::platform
