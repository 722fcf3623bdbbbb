#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace lumastra::platform {

// `path` as cmd.exe reads it from a batch file in `code_page` (the OEM code page): the path
// itself when code_page holds every character of it, else its short (8.3) form. Throws when
// neither can be written there (no short names on that volume).
std::string batch_path_text(const std::filesystem::path& path, UINT code_page);

}  // namespace lumastra::platform
