#include "image/open.hpp"

#include "image/detail/limits.hpp"
#include "image/resample.hpp"
#include "image/wic/decode.hpp"

// The image layer's Windows half: WIC decodes, the program's own Lanczos3 scales.
namespace lumastra::image {

Rgba thumbnail_file(const std::filesystem::path& path, int max_width, int max_height) {
  detail::check_box(max_width, max_height);
  return thumbnail_pixels(wic::decode_file(path), max_width, max_height);
}

Rgba resize_exact(const std::filesystem::path& path, int width, int height) {
  detail::check_box(width, height);
  return lanczos_resize(wic::decode_file(path), width, height);
}

Rgba load_rgba(const std::filesystem::path& path) { return wic::decode_file(path); }

}  // namespace lumastra::image
