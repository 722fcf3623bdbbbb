#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lumastra::image::detail {

// What a decoder has to hold at once for a preview, read from the file's header.
struct DecodeShape {
  std::string loader;  // libvips' name for the loader: "jpegload_buffer", "gifload_buffer"...
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  int bands = 0;
  int bytes_per_sample = 1;
  bool interlaced = false;      // progressive JPEG, Adam7 PNG
  bool chroma_halved = false;   // JPEG colour stored at half resolution
  int pages = 1;                // frames of an animation
};

// A preview shrinks baseline JPEG, PNG and still WebP while decoding, a strip at a time, which
// costs little whatever their size. The rest is decoded at full size before it shrinks: a GIF
// frame and an animated WebP as RGBA, a progressive JPEG as its coefficients (two bytes per
// sample), an interlaced PNG whole, BMP and ICO through ImageMagick at 16 bits a channel.
// The budget keeps the preview's peak within 64 MB: libvips and its libraries take about 34 MB
// of it, and a decoder holds up to a third more than the estimate below.
constexpr std::uint64_t kPreviewDecodeBudget = 20ull * 1024 * 1024;

inline std::uint64_t full_decode_bytes(const DecodeShape& shape) {
  const std::uint64_t pixels = shape.width * shape.height;
  const auto loader_is = [&](const char* name) { return shape.loader.starts_with(name); };
  if (loader_is("jpegload")) {
    if (!shape.interlaced) return 0;
    const std::uint64_t quarter_samples = shape.chroma_halved ? 4 + (shape.bands - 1) : 4ull * shape.bands;
    return pixels * 2 * quarter_samples / 4;
  }
  if (loader_is("pngload")) return shape.interlaced ? pixels * shape.bands * shape.bytes_per_sample : 0;
  if (loader_is("webpload")) return shape.pages > 1 ? pixels * 4 : 0;
  if (loader_is("magickload")) return pixels * 8;
  return pixels * 4;
}

// Throws, naming the file, when its preview would need more than the budget.
inline void check_decode_budget(const std::string& name, const DecodeShape& shape) {
  const std::uint64_t bytes = full_decode_bytes(shape);
  if (bytes > kPreviewDecodeBudget)
    throw std::runtime_error(name + ": a preview of " + std::to_string(shape.width) + "x" +
                             std::to_string(shape.height) + " pixels would take " +
                             std::to_string(bytes >> 20) + " MB to decode, more than " +
                             std::to_string(kPreviewDecodeBudget >> 20) + " MB");
}

}  // namespace lumastra::image::detail
