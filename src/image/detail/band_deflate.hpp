#pragma once

#include <libdeflate.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumastra::image::detail {

// A band of filtered rows, deflated on its own so that bands can be encoded side by side and
// joined byte for byte into one zlib stream: every band but the last ends on a byte boundary
// without a final block.
struct DeflatedBand {
  std::vector<std::uint8_t> bytes;
  std::uint32_t adler = 1;  // Adler-32 of the band's rows
  std::size_t size = 0;     // the rows' length in bytes
};

// Deflates bands, one at a time, with the coder that suits each. Screens mix flat fields and
// text, where long-range matches pay, with photos, where most short matches cost more than the
// literals they replace. One per thread: it keeps its coders' tables between bands.
class BandDeflater {
 public:
  BandDeflater();
  ~BandDeflater();
  BandDeflater(const BandDeflater&) = delete;
  BandDeflater& operator=(const BandDeflater&) = delete;

  // Throws std::runtime_error when a coder fails.
  DeflatedBand deflate(const std::uint8_t* rows, std::size_t size, bool last);

 private:
  struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
  };

  using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

  void deflate_with(Compressor& coder, int level, const std::uint8_t* rows, std::size_t size, bool last,
                    DeflatedBand& band);
  void deflate_photo(const std::uint8_t* rows, std::size_t size, bool last, DeflatedBand& band);
  void room(std::size_t bound);

  Compressor screen_;
  Compressor small_;
  z_stream photo_{};
  bool photo_started_ = false;
  std::vector<std::uint8_t> out_;
};

}  // namespace lumastra::image::detail
