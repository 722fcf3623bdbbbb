#pragma once

#include <filesystem>
#include <string_view>

namespace lumastra {

// Writes `text` as the whole content of `file`. The text goes to a temporary file beside it
// that then replaces the old one, so a reader never sees half a file and a failed write
// leaves the previous content intact. An existing file's permission bits are kept. Throws
// std::system_error naming `file` on failure.
void write_file_atomically(const std::filesystem::path& file, std::string_view text);

}  // namespace lumastra
