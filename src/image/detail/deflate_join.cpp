#include "image/detail/deflate_join.hpp"

#include <zlib.h>

#include <stdexcept>

namespace lumastra::image::detail {
namespace {

// Where the last block's header starts and where the stream ends, in bits from its start.
struct BlockBounds {
  std::size_t last_header = 0;
  std::size_t end = 0;
};

// zlib's inflate stops at each block boundary when asked (Z_BLOCK) and tells how many bits of
// the last byte it took are still unread: the next block's header starts there.
BlockBounds find_last_block(std::vector<std::uint8_t>& deflated) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) throw std::bad_alloc();
  std::vector<std::uint8_t> scratch(std::size_t{1} << 16);
  stream.next_in = deflated.data();
  stream.avail_in = static_cast<uInt>(deflated.size());
  BlockBounds bounds;
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = scratch.data();
    stream.avail_out = static_cast<uInt>(scratch.size());
    status = inflate(&stream, Z_BLOCK);
    const std::size_t at = stream.total_in * 8 - static_cast<std::size_t>(stream.data_type & 7);
    // At a block boundary: the last block has ended (64), or another is about to start. The
    // end as seen with Z_STREAM_END is rounded up to a byte.
    if (status == Z_OK && (stream.data_type & 128) != 0) ((stream.data_type & 64) != 0 ? bounds.end : bounds.last_header) = at;
    if (status == Z_BUF_ERROR && stream.avail_out != 0) break;
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("not a complete deflate stream");
  return bounds;
}

}  // namespace

void end_without_final_block(std::vector<std::uint8_t>& deflated) {
  const BlockBounds bounds = find_last_block(deflated);
  deflated[bounds.last_header / 8] &= static_cast<std::uint8_t>(~(1u << (bounds.last_header % 8)));
  // An empty stored block: three zero header bits after the end (the padding after it is zero
  // already), zero bits to the byte boundary, then LEN 0 and its complement.
  const std::size_t aligned = (bounds.end + 3 + 7) / 8;
  if (aligned < deflated.size()) throw std::runtime_error("bytes after the end of a deflate stream");
  for (std::size_t at = bounds.end; at < bounds.end + 3 && at / 8 < deflated.size(); ++at)
    deflated[at / 8] &= static_cast<std::uint8_t>(~(1u << (at % 8)));
  deflated.resize(aligned, 0);
  deflated.insert(deflated.end(), {0x00, 0x00, 0xff, 0xff});
}

}  // namespace lumastra::image::detail
