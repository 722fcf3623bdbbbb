/*
 * Decodes small PNG files, and ICO files whose widest entry is PNG data, to 8-bit RGBA with
 * libpng. Anything else gives nothing, so that the caller can use another decoder: other formats,
 * ICO entries that are not PNG, and pictures over 4096 × 4096 pixels. Broken PNG data throws.
 */
#include "image/detail/light_decode.hpp"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/detail/file_bytes.hpp"
#include "image/detail/ico_directory.hpp"

namespace lumastra::image::detail {
namespace {

// Logos and icons are small; a large picture goes to libvips and its checks.
constexpr std::uint64_t kMaxPixels = std::uint64_t{4096} * 4096;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool is_png(const std::uint8_t* data, std::size_t size) {
  return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

struct ImageDeleter {
  void operator()(png_image* image) const { png_image_free(image); }
};

std::optional<Rgba> decode_png(const std::uint8_t* data, std::size_t size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // The owner frees libpng's read state on every exit, including the throws below.
  const std::unique_ptr<png_image, ImageDeleter> owned(&image);
  if (!png_image_begin_read_from_memory(&image, data, size))
    throw std::runtime_error(std::string("broken PNG data: ") + image.message);
  // The size is checked from the header before any pixel buffer is allocated.
  if (std::uint64_t{image.width} * image.height > kMaxPixels) return std::nullopt;
  // 8-bit RGBA comes out with straight alpha.
  image.format = PNG_FORMAT_RGBA;
  Rgba rgba{static_cast<int>(image.width), static_cast<int>(image.height),
            std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, rgba.pixels.data(), 0, nullptr))
    throw std::runtime_error(std::string("broken PNG data: ") + image.message);
  return rgba;
}

std::optional<Rgba> decode_ico(const std::string& bytes) {
  const std::optional<IcoEntryPlace> entry = widest_ico_entry(bytes);
  // Comparing the size with the room left after the offset avoids adding offset and size, which
  // could wrap.
  if (!entry || entry->offset > bytes.size() || entry->size > bytes.size() - entry->offset) return std::nullopt;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + entry->offset;
  // An entry that is not PNG data is left to the caller.
  if (!is_png(data, entry->size)) return std::nullopt;
  return decode_png(data, entry->size);
}

}  // namespace

// A path that is no regular file goes to libvips too, which tells why it cannot be opened.
std::optional<Rgba> decode_light(const std::filesystem::path& path) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return std::nullopt;
  try {
    const std::string bytes = read_file(path);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (is_png(data, bytes.size())) return decode_png(data, bytes.size());
    return decode_ico(bytes);
  } catch (const std::runtime_error& e) {
    // Errors from reading or decoding are thrown again with the path in front.
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

}  // namespace lumastra::image::detail
