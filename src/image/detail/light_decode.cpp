#include "image/detail/light_decode.hpp"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/detail/file_bytes.hpp"

namespace lumastra::image::detail {
namespace {

// Logos and icons are small; a large picture goes to libvips and its checks.
constexpr std::uint64_t kMaxPixels = std::uint64_t{4096} * 4096;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool is_png(const std::uint8_t* data, std::size_t size) {
  return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

std::uint32_t little_endian(const std::uint8_t* data, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | data[i];
  return value;
}

struct ImageDeleter {
  void operator()(png_image* image) const { png_image_free(image); }
};

std::optional<Rgba> decode_png(const std::uint8_t* data, std::size_t size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::unique_ptr<png_image, ImageDeleter> owned(&image);
  if (!png_image_begin_read_from_memory(&image, data, size))
    throw std::runtime_error(std::string("broken PNG data: ") + image.message);
  if (std::uint64_t{image.width} * image.height > kMaxPixels) return std::nullopt;
  // 8-bit RGBA comes out with straight alpha.
  image.format = PNG_FORMAT_RGBA;
  Rgba rgba{static_cast<int>(image.width), static_cast<int>(image.height),
            std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, rgba.pixels.data(), 0, nullptr))
    throw std::runtime_error(std::string("broken PNG data: ") + image.message);
  return rgba;
}

// ICONDIR: reserved 0, type 1, count; then 16-byte entries: width (0 for 256), height, colours,
// reserved, planes, bits per pixel, size, offset.
std::optional<Rgba> decode_ico(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 6 || little_endian(bytes.data(), 2) != 0 || little_endian(bytes.data() + 2, 2) != 1)
    return std::nullopt;
  const std::size_t count = little_endian(bytes.data() + 4, 2);
  if (count == 0 || bytes.size() < 6 + count * 16) return std::nullopt;
  std::size_t best = 0;
  int best_side = 0;
  for (std::size_t entry = 0; entry < count; ++entry) {
    const int width = bytes[6 + entry * 16];
    const int side = width == 0 ? 256 : width;
    if (side > best_side) {
      best = entry;
      best_side = side;
    }
  }
  const std::uint8_t* entry = bytes.data() + 6 + best * 16;
  const std::uint64_t size = little_endian(entry + 8, 4);
  const std::uint64_t offset = little_endian(entry + 12, 4);
  if (offset + size > bytes.size() || !is_png(bytes.data() + offset, static_cast<std::size_t>(size)))
    return std::nullopt;
  return decode_png(bytes.data() + offset, static_cast<std::size_t>(size));
}

}  // namespace

// A path that is no regular file goes to libvips too, which tells why it cannot be opened.
std::optional<Rgba> decode_light(const std::filesystem::path& path) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return std::nullopt;
  try {
    const std::string text = read_file(path);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (is_png(bytes.data(), bytes.size())) return decode_png(bytes.data(), bytes.size());
    return decode_ico(bytes);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

}  // namespace lumastra::image::detail
