/*
 * Resizes straight RGBA images in memory without libvips. A box average first cuts a large
 * reduction to about twice the target, then Lanczos3 runs horizontally and then vertically.
 * Between steps the pixels sit in a float Plane, with colour premultiplied by alpha on the 0 to
 * 255 scale, and the vertical pass divides alpha back out.
 */
#include "image/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "image/detail/limits.hpp"
#include "image/open.hpp"

namespace lumastra::image {
namespace {

// Kernel half-width in source pixels before stretching; weights are zero from distance 3 on.
constexpr double kLobes = 3.0;

// Premultiplied RGBA as floats.
struct Plane {
  int width = 0;
  int height = 0;
  std::vector<float> values;
  float* at(int x, int y) { return &values[(static_cast<std::size_t>(y) * width + x) * 4]; }
  const float* at(int x, int y) const {
    return &values[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

Plane make_plane(int width, int height) {
  return {width, height, std::vector<float>(static_cast<std::size_t>(width) * height * 4)};
}

// Averages blocks of fx x fy pixels (fewer at the right and bottom edges).
Plane box_shrink(const Rgba& image, int fx, int fy) {
  // Rounds up, so 1000 columns with fx 3 give 334, the last averaging one column.
  Plane out = make_plane((image.width + fx - 1) / fx, (image.height + fy - 1) / fy);
  for (int oy = 0; oy < out.height; ++oy) {
    for (int ox = 0; ox < out.width; ++ox) {
      double sum[4] = {0, 0, 0, 0};
      // Pixels actually summed; it is at least one, since every block starts inside the image.
      int count = 0;
      for (int y = oy * fy; y < std::min((oy + 1) * fy, image.height); ++y) {
        const std::uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(y) * image.width + ox * fx) * 4];
        for (int x = ox * fx; x < std::min((ox + 1) * fx, image.width); ++x, pixel += 4, ++count) {
          // Colour is weighted by alpha/255, while alpha is summed on its own 0 to 255 scale.
          const double alpha = pixel[3] / 255.0;
          for (int c = 0; c < 3; ++c) sum[c] += pixel[c] * alpha;
          sum[3] += pixel[3];
        }
      }
      float* target = out.at(ox, oy);
      for (int c = 0; c < 4; ++c) target[c] = static_cast<float>(sum[c] / count);
    }
  }
  return out;
}

double lanczos(double t) {
  // The formula would be 0/0 here; its limit is 1.
  if (t == 0.0) return 1.0;
  if (std::abs(t) >= kLobes) return 0.0;
  const double pt = std::numbers::pi * t;
  return kLobes * std::sin(pt) * std::sin(pt / kLobes) / (pt * pt);
}

// The taps of one output position along an axis: first source index and normalised weights.
struct Taps {
  int first = 0;
  std::vector<double> weights;
};

std::vector<Taps> taps_for(int in_size, int out_size) {
  // When shrinking, the kernel is widened by the scale so that it covers every source pixel;
  // enlarging keeps three lobes.
  const double scale = static_cast<double>(in_size) / out_size;
  const double stretch = std::max(scale, 1.0);
  const double support = kLobes * stretch;
  std::vector<Taps> all(static_cast<std::size_t>(out_size));
  for (int o = 0; o < out_size; ++o) {
    // Maps pixel centres: going from 10 to 5 gives scale 2, and output 0 centres at 0.5.
    const double centre = (o + 0.5) * scale - 0.5;
    // Taps are clipped to the image: support 6 spans sources 0 to 7 there.
    const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
    const int last = std::min(in_size - 1, static_cast<int>(std::ceil(centre + support)));
    Taps& taps = all[static_cast<std::size_t>(o)];
    taps.first = first;
    double total = 0;
    for (int i = first; i <= last; ++i) {
      const double weight = lanczos((i - centre) / stretch);
      taps.weights.push_back(weight);
      total += weight;
    }
    // The kept weights sum to one, so edges keep their brightness despite clipped taps.
    for (double& weight : taps.weights) weight /= total;
  }
  return all;
}

Plane horizontal(const Plane& in, int width) {
  const std::vector<Taps> taps = taps_for(in.width, width);
  Plane out = make_plane(width, in.height);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Taps& tap = taps[static_cast<std::size_t>(x)];
      double sum[4] = {0, 0, 0, 0};
      for (std::size_t i = 0; i < tap.weights.size(); ++i) {
        const float* source = in.at(tap.first + static_cast<int>(i), y);
        for (int c = 0; c < 4; ++c) sum[c] += source[c] * tap.weights[i];
      }
      float* target = out.at(x, y);
      for (int c = 0; c < 4; ++c) target[c] = static_cast<float>(sum[c]);
    }
  }
  return out;
}

std::uint8_t to_byte(double value) {
  // Lanczos lobes can overshoot below 0 or above 255, so rounded values are clamped.
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// The vertical pass, back to straight alpha.
Rgba vertical(const Plane& in, int height) {
  const std::vector<Taps> taps = taps_for(in.height, height);
  Rgba out{in.width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(in.width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    const Taps& tap = taps[static_cast<std::size_t>(y)];
    for (int x = 0; x < in.width; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (std::size_t i = 0; i < tap.weights.size(); ++i) {
        const float* source = in.at(x, tap.first + static_cast<int>(i));
        for (int c = 0; c < 4; ++c) sum[c] += source[c] * tap.weights[i];
      }
      // Clamped against overshoot; colour is divided by this alpha to undo premultiplication.
      const double alpha = std::clamp(sum[3], 0.0, 255.0);
      std::uint8_t* target = &out.pixels[(static_cast<std::size_t>(y) * in.width + x) * 4];
      // A fully transparent pixel has no colour to recover and becomes transparent black.
      for (int c = 0; c < 3; ++c) target[c] = alpha > 0 ? to_byte(sum[c] * 255.0 / alpha) : 0;
      target[3] = to_byte(alpha);
    }
  }
  return out;
}

}  // namespace

Rgba lanczos_resize(const Rgba& image, int width, int height) {
  check_shape(image);
  detail::check_box(width, height);
  // Leaves about twice the target: 4000 to 500 gives fx 4 and 1000 columns, while 1500 to 1000
  // gives 1, so nothing is averaged.
  const int fx = std::max(1, image.width / (2 * width));
  const int fy = std::max(1, image.height / (2 * height));
  return vertical(horizontal(box_shrink(image, fx, fy), width), height);
}

// Pixels in memory take no libvips on either system.
Rgba thumbnail_pixels(const Rgba& image, int max_width, int max_height) {
  check_shape(image);
  detail::check_box(max_width, max_height);
  // The 1.0 bound means the image is never enlarged; the tighter box side decides.
  const double scale = std::min({static_cast<double>(max_width) / image.width,
                                 static_cast<double>(max_height) / image.height, 1.0});
  // Already within the box, the image comes back at its own size.
  if (scale == 1.0) return image;
  // Sides round and keep at least one pixel: 1920x1080 into 320x320 gives 320x180.
  const auto side = [scale](int size) { return std::max(1, static_cast<int>(std::lround(size * scale))); };
  return lanczos_resize(image, side(image.width), side(image.height));
}

}  // namespace lumastra::image
