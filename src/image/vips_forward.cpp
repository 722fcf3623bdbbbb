#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "base/module.hpp"
#include "base/process.hpp"
#include "image/detail/file_bytes.hpp"
#include "image/detail/ico_directory.hpp"
#include "image/detail/light_decode.hpp"
#include "image/detail/vips_functions.hpp"
#include "image/ico.hpp"
#include "image/open.hpp"
#include "image/png.hpp"
#include "image/resample.hpp"

namespace lumastra::image {
namespace {

// The functions below forward to their namesakes in the module, the libvips implementation,
// which stays hidden inside the module; except for the program's own pictures (its logo and
// icons, PNG) and pixels already in memory, which libpng and our Lanczos3 handle without
// loading libvips: that is most of the program's start and of its resident memory.
const detail::VipsFunctions& vips() {
  return platform::module_table<detail::VipsFunctions>(LUMASTRA_IMAGE_VIPS_MODULE,
                                                       detail::kVipsEntryPoint);
}

void check_box(int width, int height) {
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("target size " + std::to_string(width) + "x" + std::to_string(height) + " is empty");
}

}  // namespace

// A decode leaves its buffers with the allocator, which keeps them for a next one that may
// never come: an idle program would hold a large image's worth for good.
Rgba thumbnail_file(const std::filesystem::path& path, int max_width, int max_height) {
  struct GiveBack {
    ~GiveBack() { platform::release_free_memory(); }
  } give_back;
  return vips().thumbnail_file(path, max_width, max_height);
}

Rgba thumbnail_pixels(const Rgba& image, int max_width, int max_height) {
  check_shape(image);
  check_box(max_width, max_height);
  const double scale = std::min({static_cast<double>(max_width) / image.width,
                                 static_cast<double>(max_height) / image.height, 1.0});
  if (scale == 1.0) return image;
  const auto side = [scale](int size) { return std::max(1, static_cast<int>(std::lround(size * scale))); };
  return lanczos_resize(image, side(image.width), side(image.height));
}

Rgba resize_exact(const std::filesystem::path& path, int width, int height) {
  check_box(width, height);
  if (std::optional<Rgba> light = detail::decode_light(path)) return lanczos_resize(*light, width, height);
  return vips().resize_exact(path, width, height);
}

Rgba load_rgba(const std::filesystem::path& path) {
  if (std::optional<Rgba> light = detail::decode_light(path)) return std::move(*light);
  return vips().load_rgba(path);
}

void save_ico(const std::filesystem::path& source, const std::filesystem::path& ico,
              const std::vector<int>& sizes) {
  const std::optional<Rgba> light = detail::decode_light(source);
  if (!light) return vips().save_ico(source, ico, sizes);
  std::vector<detail::IcoEntry> entries;
  for (const int size : sizes) entries.push_back({size, encode_png(lanczos_resize(*light, size, size))});
  detail::replace_file(ico, detail::ico_container(entries));
}

}  // namespace lumastra::image
