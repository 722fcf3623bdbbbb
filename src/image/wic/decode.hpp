#pragma once

#include <filesystem>

#include "base/rgba.hpp"

namespace lumastra::image::wic {

// The image in a file, upright as its EXIF orientation says: the first frame of an animation,
// the widest entry of an ICO. Throws std::runtime_error naming the file and the reason.
Rgba decode_file(const std::filesystem::path& path);

}  // namespace lumastra::image::wic
