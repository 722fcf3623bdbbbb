#include "image/open.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "image/resample.hpp"
#include "image/wic/decode.hpp"

// The image layer's Windows half: WIC decodes, the program's own Lanczos3 scales.
namespace lumastra::image {
namespace {

void check_box(int width, int height) {
  if (width <= 0 || height <= 0) {
    throw std::invalid_argument("target size " + std::to_string(width) + "x" +
                                std::to_string(height) + " is empty");
  }
}

Rgba fit(const Rgba& image, int max_width, int max_height) {
  const double scale = std::min({static_cast<double>(max_width) / image.width,
                                 static_cast<double>(max_height) / image.height, 1.0});
  if (scale == 1.0) return image;
  const auto side = [scale](int size) {
    return std::max(1, static_cast<int>(std::lround(size * scale)));
  };
  return lanczos_resize(image, side(image.width), side(image.height));
}

}  // namespace

Rgba thumbnail_file(const std::filesystem::path& path, int max_width, int max_height) {
  check_box(max_width, max_height);
  return fit(wic::decode_file(path), max_width, max_height);
}

Rgba thumbnail_pixels(const Rgba& image, int max_width, int max_height) {
  check_shape(image);
  check_box(max_width, max_height);
  return fit(image, max_width, max_height);
}

Rgba resize_exact(const std::filesystem::path& path, int width, int height) {
  check_box(width, height);
  return lanczos_resize(wic::decode_file(path), width, height);
}

Rgba load_rgba(const std::filesystem::path& path) { return wic::decode_file(path); }

}  // namespace lumastra::image
