#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "image/detail/file_bytes.hpp"
#include "image/detail/deflate_join.hpp"
#include "image/detail/png_rows.hpp"
#include "image/png.hpp"

namespace lumastra::image {
namespace {

// A screen is flat fields, text and photos: libdeflate at this level, behind a filter chosen
// per row, makes the file about an eighth smaller than zlib's fastest run-length coding, in
// about twice its time on one core and about its time on two. Over a home uplink each byte
// costs more than its encoding here.
constexpr int kCompressionLevel = 6;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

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
  const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(4 + size));
  put_u32(out, static_cast<std::uint32_t>(crc));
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

// A band of rows, filtered and deflated on its own: the bands of a picture are encoded side by
// side, one per core, and joined into the one zlib stream that PNG wants.
struct Band {
  std::vector<std::uint8_t> deflated;
  std::uint32_t adler = 1;
  std::size_t size = 0;
};

Band encode_band(const Rgba& image, std::size_t channels, std::size_t first, std::size_t end, bool last) {
  std::vector<std::uint8_t> rows((end - first) * (1 + static_cast<std::size_t>(image.width) * channels));
  detail::filter_rows(image, channels, first, end, rows.data());
  const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kCompressionLevel));
  if (!compressor) throw std::bad_alloc();
  Band band;
  band.size = rows.size();
  band.adler = libdeflate_adler32(1, rows.data(), rows.size());
  band.deflated.resize(libdeflate_deflate_compress_bound(compressor.get(), rows.size()));
  const std::size_t size =
      libdeflate_deflate_compress(compressor.get(), rows.data(), rows.size(), band.deflated.data(), band.deflated.size());
  if (size == 0) throw std::runtime_error("the compressor ran out of room");
  band.deflated.resize(size);
  if (!last) detail::end_without_final_block(band.deflated);
  return band;
}

std::vector<Band> encode_bands(const Rgba& image, std::size_t channels) {
  const auto height = static_cast<std::size_t>(image.height);
  // An icon is encoded sooner than a thread starts. At least two bands for a picture, so that
  // every machine joins bands as every other does.
  constexpr std::size_t kRowsPerBand = 64;
  const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
  const std::size_t count = std::clamp<std::size_t>(height / kRowsPerBand, 1, cores);
  std::vector<std::future<Band>> pending;
  for (std::size_t band = 1; band < count; ++band) {
    pending.push_back(std::async(std::launch::async, encode_band, std::cref(image), channels,
                                 height * band / count, height * (band + 1) / count, band + 1 == count));
  }
  std::vector<Band> bands;
  bands.push_back(encode_band(image, channels, 0, height / count, count == 1));
  for (auto& band : pending) bands.push_back(band.get());
  return bands;
}

// zlib's header (deflate, 32 KiB window), the bands, and the Adler-32 of all the rows.
std::vector<std::uint8_t> zlib_stream(const std::vector<Band>& bands) {
  std::vector<std::uint8_t> stream{0x78, 0x9c};
  uLong adler = 1;
  for (const Band& band : bands) {
    stream.insert(stream.end(), band.deflated.begin(), band.deflated.end());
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
