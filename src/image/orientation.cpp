#include "image/orientation.hpp"

#include <cstring>

namespace lumastra::image {

Rgba oriented(const Rgba& image, int orientation) {
  if (orientation < 2 || orientation > 8) return image;
  // Orientations 5 to 8 lie on their side: width and height swap.
  const bool sideways = orientation >= 5;
  Rgba out{sideways ? image.height : image.width, sideways ? image.width : image.height,
           std::vector<std::uint8_t>(image.pixels.size())};
  const int w = image.width;
  const int h = image.height;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // The source pixel that lands at (x, y) of the upright image.
      int sx = x;
      int sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      std::memcpy(&out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4],
                  &image.pixels[(static_cast<std::size_t>(sy) * w + sx) * 4], 4);
    }
  }
  return out;
}

}  // namespace lumastra::image
