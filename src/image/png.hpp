#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/rgba.hpp"

namespace lumastra::image {

// A PNG file in memory, alpha kept.
std::vector<std::uint8_t> encode_png(const Rgba& image);

// A screen capture as an 8-bit RGB PNG file in memory (alpha dropped). Tuned for screen
// content and a slow uplink: a filter per row, libdeflate on every core. Throws
// std::runtime_error.
std::vector<std::uint8_t> encode_screenshot_png(const Rgba& image);

// encode_screenshot_png written over any file at path. Throws std::runtime_error when the file
// cannot be written; the file is replaced only once complete.
void write_screenshot_png(const std::filesystem::path& path, const Rgba& image);

}  // namespace lumastra::image
