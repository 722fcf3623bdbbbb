#pragma once

#include <cstdint>
#include <vector>

namespace lumastra::image {

// Row-major 8-bit RGBA with straight alpha: what the image layer hands to the toolkit.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  bool operator==(const Rgba&) const = default;
};

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
};

// Throws std::invalid_argument unless the size is positive and pixels holds width*height*4 bytes.
void check_shape(const Rgba& image);

Rgba blank(int width, int height, Color color);

// Fills the rectangle between two corners, both inclusive; what lies outside the image is skipped.
void fill_rect(Rgba& image, int x0, int y0, int x1, int y1, Color color);

}  // namespace lumastra::image
