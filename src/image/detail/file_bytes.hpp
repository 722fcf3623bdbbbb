#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace lumastra::image::detail {

// Throws std::runtime_error naming the file and the system's reason.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// Writes a sibling file first and renames it over path, so readers see the old or the new file.
void replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace lumastra::image::detail
