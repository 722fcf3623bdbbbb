#include "image/detail/band_deflate.hpp"

#include <array>
#include <cmath>
#include <new>
#include <stdexcept>

#include "image/detail/deflate_join.hpp"

namespace lumastra::image::detail {
namespace {

// Measured on a desktop picture (wallpaper, a page of text, a photo), in bands of 32 rows:
// libdeflate at level 7 makes flat and text bands 3-25 % smaller than level 6 for under a
// millisecond more a band; on photo bands it takes many 3-byte matches that cost more than the
// literals, and zlib's filtered strategy with a short chain makes them 2-5 % smaller than
// level 6, in less time (libdeflate's optimal parsing gains 7 % at four times the time).
// Filtered screen bands have an order-0 entropy under about 1.1 bits a byte, photo bands over 1.9.
constexpr int kScreenLevel = 7;
// An icon's band is a few kilobytes, where every coder's tables (a few hundred kilobytes, their
// pages fresh in every encode) cost more than the coding: libdeflate's fastest level has the
// smallest, and at that size writes within a few dozen bytes of the others.
constexpr std::size_t kSmallBandBytes = 32 * 1024;
constexpr int kSmallLevel = 1;
constexpr double kPhotoBitsPerByte = 1.5;
// zlib's deflateTune: good_length, max_lazy, nice_length, max_chain. The filtered strategy
// drops matches under six bytes, and a chain of one keeps only the nearest candidate: on photo
// bands longer searches find more short matches that cost more than their literals (a chain of
// four made the bands 1 % larger and took 30 % longer). zlib quarters the chain after a match
// of good_length, and a chain quartered to zero searches the whole window; with good_length at
// max_lazy that never happens, since no search follows a match that long.
constexpr int kGoodLength = 258;
constexpr int kMaxLazy = 258;
constexpr int kNiceLength = 258;
constexpr int kMaxChain = 1;

// Order-0 entropy in bits a byte, estimated on every few bytes: a step prime to 3 and 4 samples
// every channel of RGB and RGBA rows.
double entropy(const std::uint8_t* bytes, std::size_t size) {
  constexpr std::size_t kStep = 13;
  std::array<std::uint32_t, 256> counts{};
  std::size_t total = 0;
  for (std::size_t at = 0; at < size; at += kStep, ++total) ++counts[bytes[at]];
  double sum = 0;
  for (const std::uint32_t count : counts) {
    if (count != 0) sum += count * std::log2(static_cast<double>(count));
  }
  return std::log2(static_cast<double>(total)) - sum / static_cast<double>(total);
}

}  // namespace

BandDeflater::BandDeflater() = default;

BandDeflater::~BandDeflater() {
  if (photo_started_) deflateEnd(&photo_);
}

DeflatedBand BandDeflater::deflate(const std::uint8_t* rows, std::size_t size, bool last) {
  DeflatedBand band;
  band.size = size;
  band.adler = libdeflate_adler32(1, rows, size);
  if (size < kSmallBandBytes)
    deflate_with(small_, kSmallLevel, rows, size, last, band);
  else if (entropy(rows, size) >= kPhotoBitsPerByte)
    deflate_photo(rows, size, last, band);
  else
    deflate_with(screen_, kScreenLevel, rows, size, last, band);
  return band;
}

// Each coder is made when a band first needs it: an icon needs one, and each takes a few hundred
// kilobytes of tables.
void BandDeflater::deflate_with(Compressor& coder, int level, const std::uint8_t* rows, std::size_t size, bool last,
                                DeflatedBand& band) {
  if (!coder) coder.reset(libdeflate_alloc_compressor(level));
  if (!coder) throw std::bad_alloc();
  room(libdeflate_deflate_compress_bound(coder.get(), size));
  const std::size_t written = libdeflate_deflate_compress(coder.get(), rows, size, out_.data(), out_.size());
  if (written == 0) throw std::runtime_error("the compressor ran out of room");
  band.bytes.assign(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(written));
  if (!last) end_without_final_block(band.bytes);
}

// A sync flush ends the band on a byte boundary with an empty stored block and no final block,
// which is what the next band needs to follow it.
void BandDeflater::deflate_photo(const std::uint8_t* rows, std::size_t size, bool last, DeflatedBand& band) {
  if (!photo_started_) {
    if (deflateInit2(&photo_, 5, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) throw std::bad_alloc();
    photo_started_ = true;
  }
  // A reset puts the level's own tuning back.
  if (deflateReset(&photo_) != Z_OK || deflateTune(&photo_, kGoodLength, kMaxLazy, kNiceLength, kMaxChain) != Z_OK)
    throw std::runtime_error("the compressor could not start a band");
  // The bound covers a finished stream; a sync flush adds an empty stored block of 5 bytes.
  room(deflateBound(&photo_, static_cast<uLong>(size)) + 16);
  photo_.next_in = const_cast<Bytef*>(rows);
  photo_.avail_in = static_cast<uInt>(size);
  photo_.next_out = out_.data();
  photo_.avail_out = static_cast<uInt>(out_.size());
  const int status = ::deflate(&photo_, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (status != (last ? Z_STREAM_END : Z_OK) || photo_.avail_in != 0)
    throw std::runtime_error("the compressor ran out of room");
  band.bytes.assign(out_.begin(), out_.end() - photo_.avail_out);
}

// The bound is about the band's own size, mostly unused: one buffer for all the bands of a
// deflater, grown to the largest band, saves zeroing and faulting in that much memory for every band.
void BandDeflater::room(std::size_t bound) {
  if (out_.size() < bound) out_.resize(bound);
}

}  // namespace lumastra::image::detail
