#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace lumastra::image::detail {

// Throws std::runtime_error naming the file and the system's reason.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// Replaces path whole (platform::replace_file), so readers see the old or the new file.
void replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace lumastra::image::detail
