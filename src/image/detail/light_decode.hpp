#pragma once

#include <filesystem>
#include <optional>

#include "base/rgba.hpp"

namespace lumastra::image::detail {

// The pictures the program brings along, opened without loading libvips and its many libraries:
// a PNG file, or an ICO file whose widest entry is PNG data, decoded with libpng to straight
// RGBA. Nothing for any other file, for what is no regular file and for pictures too large for
// this path: libvips opens those. Throws std::runtime_error naming the file when it cannot be
// read or its PNG data is broken.
std::optional<Rgba> decode_light(const std::filesystem::path& path);

}  // namespace lumastra::image::detail
