#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "image/detail/band_deflate.hpp"
#include "image/detail/file_bytes.hpp"
#include "image/detail/png_rows.hpp"
#include "image/png.hpp"

namespace lumastra::image {
namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Length, type, data, and the CRC over type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
               std::size_t size) {
  put_u32(out, static_cast<std::uint32_t>(size));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  put_u32(out, libdeflate_crc32(0, out.data() + type_at, 4 + size));
}

std::vector<std::uint8_t> header(const Rgba& image, std::size_t channels) {
  std::vector<std::uint8_t> fields;
  put_u32(fields, static_cast<std::uint32_t>(image.width));
  put_u32(fields, static_cast<std::uint32_t>(image.height));
  // 8 bits per sample, RGB or RGBA, deflate, adaptive filtering, not interlaced.
  const std::uint8_t colour_type = channels == 4 ? 6 : 2;
  fields.insert(fields.end(), {8, colour_type, 0, 0, 0});
  return fields;
}

// Bands of this many rows are filtered and deflated on their own, side by side on every core,
// each with the coder that suits it. Deflate looks back 32 KiB, under six rows of a 1920 screen,
// so a band loses little by starting afresh; the band's size does not depend on the machine,
// so every machine writes the same file.
constexpr std::size_t kRowsPerBand = 32;

// `rows` is the worker's own buffer, kept from band to band.
detail::DeflatedBand encode_band(detail::BandDeflater& deflater, std::vector<std::uint8_t>& rows, const Rgba& image,
                                 std::size_t channels, std::size_t band) {
  const auto height = static_cast<std::size_t>(image.height);
  const std::size_t first = band * kRowsPerBand;
  const std::size_t end = std::min(height, first + kRowsPerBand);
  const std::size_t size = (end - first) * (1 + static_cast<std::size_t>(image.width) * channels);
  if (rows.size() < size) rows.resize(size);
  detail::filter_rows(image, channels, first, end, rows.data());
  return deflater.deflate(rows.data(), size, end == height);
}

// Each worker takes the next band not yet taken, so that photo bands and text bands, which
// take different times, spread evenly.
std::vector<detail::DeflatedBand> encode_bands(const Rgba& image, std::size_t channels) {
  const std::size_t count = (static_cast<std::size_t>(image.height) + kRowsPerBand - 1) / kRowsPerBand;
  std::vector<detail::DeflatedBand> bands(count);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    detail::BandDeflater deflater;
    std::vector<std::uint8_t> rows;
    for (std::size_t band = next++; band < count; band = next++)
      bands[band] = encode_band(deflater, rows, image, channels, band);
  };
  // An icon is encoded sooner than a thread starts.
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  std::vector<std::future<void>> helpers;
  for (std::size_t helper = 1; helper < std::min(workers, count / 4 + 1); ++helper)
    helpers.push_back(std::async(std::launch::async, work));
  work();
  for (auto& helper : helpers) helper.get();
  return bands;
}

// zlib's header (deflate, 32 KiB window), the bands, and the Adler-32 of all the rows.
std::vector<std::uint8_t> zlib_stream(const std::vector<detail::DeflatedBand>& bands) {
  std::vector<std::uint8_t> stream{0x78, 0x9c};
  std::size_t total = stream.size() + 4;
  for (const detail::DeflatedBand& band : bands) total += band.bytes.size();
  stream.reserve(total);
  uLong adler = 1;
  for (const detail::DeflatedBand& band : bands) {
    stream.insert(stream.end(), band.bytes.begin(), band.bytes.end());
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.size));
  }
  put_u32(stream, static_cast<std::uint32_t>(adler));
  return stream;
}

std::vector<std::uint8_t> encode(const Rgba& image, std::size_t channels) {
  const std::vector<std::uint8_t> data = zlib_stream(encode_bands(image, channels));
  const std::vector<std::uint8_t> fields = header(image, channels);
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  png.reserve(data.size() + 64);
  put_chunk(png, "IHDR", fields.data(), fields.size());
  // A chunk holds less than 2 GiB; the pixels may fill several.
  constexpr std::size_t kChunkBytes = std::size_t{1} << 30;
  for (std::size_t at = 0; at < data.size(); at += kChunkBytes)
    put_chunk(png, "IDAT", data.data() + at, std::min(kChunkBytes, data.size() - at));
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Rgba& image) {
  check_shape(image);
  return encode(image, 4);
}

std::vector<std::uint8_t> encode_screenshot_png(const Rgba& image) {
  check_shape(image);
  try {
    return encode(image, 3);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("cannot encode PNG: ") + e.what());
  }
}

void write_screenshot_png(const std::filesystem::path& path, const Rgba& image) {
  detail::replace_file(path, encode_screenshot_png(image));
}

}  // namespace lumastra::image
