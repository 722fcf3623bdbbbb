/*
 * Encodes RGBA as a PNG in memory with libvips' pngsave under the vips lock, copying the blob's
 * bytes out before the blob is unreferenced.
 */
#include "image/detail/vips_session.hpp"
#include "image/png.hpp"

namespace lumastra::image {

std::vector<std::uint8_t> encode_png(const Rgba& image) {
  return detail::with_vips([&] {
    const detail::Blob blob(detail::view_rgba(image).pngsave_buffer());
    std::size_t length = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(vips_blob_get(blob.get(), &length));
    return std::vector<std::uint8_t>(bytes, bytes + length);
  });
}

}  // namespace lumastra::image
