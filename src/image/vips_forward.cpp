#include "image/detail/vips_functions.hpp"
#include "image/ico.hpp"
#include "image/open.hpp"
#include "image/png.hpp"
#include "platform/module.hpp"

namespace lumastra::image {
namespace {

// Each function below forwards to its namesake in the module, the libvips implementation, which
// stays hidden inside the module.
const detail::VipsFunctions& vips() {
  return platform::module_table<detail::VipsFunctions>(LUMASTRA_IMAGE_VIPS_MODULE,
                                                       detail::kVipsEntryPoint);
}

}  // namespace

Rgba thumbnail_file(const std::filesystem::path& path, int max_width, int max_height) {
  return vips().thumbnail_file(path, max_width, max_height);
}

Rgba thumbnail_pixels(const Rgba& image, int max_width, int max_height) {
  return vips().thumbnail_pixels(image, max_width, max_height);
}

Rgba resize_exact(const std::filesystem::path& path, int width, int height) {
  return vips().resize_exact(path, width, height);
}

Rgba load_rgba(const std::filesystem::path& path) { return vips().load_rgba(path); }

void save_ico(const std::filesystem::path& source, const std::filesystem::path& ico,
              const std::vector<int>& sizes) {
  vips().save_ico(source, ico, sizes);
}

std::vector<std::uint8_t> encode_png(const Rgba& image) { return vips().encode_png(image); }

}  // namespace lumastra::image
