#include "base/console.hpp"

#include <unistd.h>

namespace lumastra::platform {

// Terminals on Linux take UTF-8 as it is.
void write_console(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void write_output_from_signal(std::string_view text) {
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace lumastra::platform
