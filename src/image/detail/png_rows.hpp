#pragma once

#include <cstddef>
#include <cstdint>

#include "base/rgba.hpp"

namespace lumastra::image::detail {

// Writes rows [first, end) of the image as the scanlines of an 8-bit PNG of `channels` samples
// per pixel (3: RGB, alpha dropped; 4: RGBA), each led by the filter byte chosen for it: the
// filter whose output has the fewest bits by its byte histogram. `out` receives
// (end - first) * (1 + width * channels) bytes. A row needs only itself and the row above, so
// strips of rows can be filtered side by side.
void filter_rows(const Rgba& image, std::size_t channels, std::size_t first, std::size_t end, std::uint8_t* out);

}  // namespace lumastra::image::detail
