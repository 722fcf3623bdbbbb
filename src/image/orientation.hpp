#pragma once

#include "base/rgba.hpp"

namespace lumastra::image {

// Turns and mirrors an image as its EXIF orientation tag (1 to 8) asks, so that it shows the
// right way up; any other value leaves it as it is.
Rgba oriented(const Rgba& image, int orientation);

}  // namespace lumastra::image
