#pragma once

#include <filesystem>

#include "base/rgba.hpp"

// Opening images: every format that libvips and its loaders read (JPEG, PNG, GIF, WebP directly;
// BMP and ICO through the ImageMagick loader). EXIF orientation is applied; of a GIF or WebP
// animation the first frame is taken, of an ICO its widest entry. Failures (missing, not an
// image, truncated) throw std::runtime_error with libvips' description. libvips lives in a module
// loaded with the first call of these or of save_ico; while it cannot be loaded, each
// call throws std::runtime_error with the system loader's reason.
namespace lumastra::image {

// Shrinks to fit within max_width x max_height keeping the aspect ratio, never enlarging
// (Lanczos3, shrinking already while decoding where the format allows).
Rgba thumbnail_file(const std::filesystem::path& path, int max_width, int max_height);

// The same for an image in memory, such as a screen capture.
Rgba thumbnail_pixels(const Rgba& image, int max_width, int max_height);

// Resizes to exactly width x height with Lanczos3; the aspect ratio is not kept.
Rgba resize_exact(const std::filesystem::path& path, int width, int height);

// The whole image at its own size.
Rgba load_rgba(const std::filesystem::path& path);

}  // namespace lumastra::image
