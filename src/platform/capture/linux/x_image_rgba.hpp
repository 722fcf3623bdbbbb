#pragma once

#include <X11/Xlib.h>

#include "base/rgba.hpp"

namespace lumastra::platform {

// The pixels of a true-colour ZPixmap image as RGBA with alpha 255, whatever its channel
// masks, depth and byte order. Throws std::runtime_error for a visual without channel masks
// (a palette).
image::Rgba to_rgba(XImage& image);

// The same, written into `out` from row `top` on: the image is a strip of a larger picture as
// wide as it. Throws std::invalid_argument when the strip does not fit.
void to_rgba_rows(XImage& image, image::Rgba& out, int top);

}  // namespace lumastra::platform
