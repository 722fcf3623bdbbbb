#include "base/console.hpp"

namespace lumastra::platform {

// Terminals on Linux take UTF-8 as it is.
void write_console(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace lumastra::platform
