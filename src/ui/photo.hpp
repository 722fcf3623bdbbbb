#pragma once

#include "base/rgba.hpp"
#include "tk/word.hpp"

namespace lumastra {

// An image handed to Tk as pixels; the view lives as long as `image`.
inline tk::RgbaPixels photo_pixels(const image::Rgba& image) {
  return {image.width, image.height, image.pixels};
}

}  // namespace lumastra
