#pragma once

#include <cstdio>
#include <string_view>

namespace lumastra::platform {

// Writes `text`, UTF-8, to `stream` (stdout or stderr) and flushes it. A Windows console is
// given UTF-16, so that Turkish letters and emoji read right whatever its code page.
void write_console(std::FILE* stream, std::string_view text);

// Writes `text` to standard output as it is, with no buffer: async-signal-safe, for the
// handler of on_console_interrupt.
void write_output_from_signal(std::string_view text);

}  // namespace lumastra::platform
