#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lumastra::image::detail {

// An image file is read whole into memory, and a decoder may need its full size in pixels
// at once (GIF has no shrinking while decoding): a few dozen bytes can declare gigabytes.
// These bounds lie well above any screen or photo that is uploaded.
constexpr std::uint64_t kMaxImageFileBytes = 256ull * 1024 * 1024;
constexpr std::uint64_t kMaxImagePixels = 100'000'000;

// Throws before decoding when the declared size is over the bound.
inline void check_declared_size(const std::string& name, std::uint64_t width, std::uint64_t height) {
  if (width * height > kMaxImagePixels)
    throw std::runtime_error(name + ": image of " + std::to_string(width) + "x" + std::to_string(height) +
                             " pixels is larger than " + std::to_string(kMaxImagePixels) + " pixels");
}

// Throws std::invalid_argument for a target size with no pixels.
inline void check_box(int width, int height) {
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("target size " + std::to_string(width) + "x" + std::to_string(height) + " is empty");
}

}  // namespace lumastra::image::detail
