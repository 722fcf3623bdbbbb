#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumastra::image::detail {

// The bytes of a regular file of at most kMaxImageFileBytes (platform::read_small_file).
// Throws std::runtime_error naming the file and the reason.
std::string read_file(const std::filesystem::path& path);

// Replaces path whole (platform::replace_file), so readers see the old or the new file.
void replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace lumastra::image::detail
