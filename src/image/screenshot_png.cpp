#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "image/detail/file_bytes.hpp"
#include "image/png.hpp"

namespace lumastra::image {
namespace {

// Screen content is long runs of flat colour: SUB plus run-length coding at a low level
// compresses it well at a fraction of the default's time.
constexpr int kCompressionLevel = 1;

struct Output {
  std::vector<std::uint8_t> bytes;
  char failure[256] = "libpng failed";
};

void on_error(png_structp png, png_const_charp message) {
  auto* output = static_cast<Output*>(png_get_error_ptr(png));
  std::snprintf(output->failure, sizeof output->failure, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// No exception may cross libpng's C frames.
void append(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<Output*>(png_get_io_ptr(png));
  try {
    output->bytes.insert(output->bytes.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void flush(png_structp) {}

// libpng reports errors by longjmp into this frame: nothing here may need a destructor.
bool encode(const Rgba& image, Output& output) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &output, append, flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_level(png, kCompressionLevel);
  png_write_info(png, info);
  // The rows stay RGBA in memory; libpng drops the fourth byte of each pixel as it writes.
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  for (std::size_t row = 0; row < static_cast<std::size_t>(image.height); ++row) {
    png_write_row(png, image.pixels.data() + row * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode_screenshot_png(const Rgba& image) {
  check_shape(image);
  Output output;
  if (!encode(image, output)) throw std::runtime_error(std::string("cannot encode PNG: ") + output.failure);
  return std::move(output.bytes);
}

void write_screenshot_png(const std::filesystem::path& path, const Rgba& image) {
  detail::replace_file(path, encode_screenshot_png(image));
}

}  // namespace lumastra::image
