#include "base/rgba.hpp"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace lumastra::image {
namespace {

std::size_t byte_count(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

void check_size(int width, int height) {
  if (width <= 0 || height <= 0) {
    throw std::invalid_argument("image size " + std::to_string(width) + "x" +
                                std::to_string(height) + " is empty");
  }
}

}  // namespace

void check_shape(const Rgba& image) {
  check_size(image.width, image.height);
  if (image.pixels.size() != byte_count(image.width, image.height)) {
    throw std::invalid_argument("image of " + std::to_string(image.width) + "x" +
                                std::to_string(image.height) + " carries " +
                                std::to_string(image.pixels.size()) + " bytes");
  }
}

Rgba blank(int width, int height, Color color) {
  check_size(width, height);
  Rgba image{width, height, std::vector<std::uint8_t>(byte_count(width, height))};
  fill_rect(image, 0, 0, width - 1, height - 1, color);
  return image;
}

void fill_rect(Rgba& image, int x0, int y0, int x1, int y1, Color color) {
  check_shape(image);
  const int left = std::max(std::min(x0, x1), 0);
  const int right = std::min(std::max(x0, x1), image.width - 1);
  const int top = std::max(std::min(y0, y1), 0);
  const int bottom = std::min(std::max(y0, y1), image.height - 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      auto* pixel = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
      pixel[0] = color.r;
      pixel[1] = color.g;
      pixel[2] = color.b;
      pixel[3] = color.a;
    }
  }
}

}  // namespace lumastra::image
