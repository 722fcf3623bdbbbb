#pragma once

#include "base/rgba.hpp"

namespace lumastra::image {

// Resizes to exactly width x height with a Lanczos3 filter; colour is averaged premultiplied by
// alpha, so that transparent pixels lend it nothing. A large reduction first averages whole
// blocks of pixels down to about twice the target, as shrink-on-load would, which the filter
// then takes to its size.
Rgba lanczos_resize(const Rgba& image, int width, int height);

}  // namespace lumastra::image
