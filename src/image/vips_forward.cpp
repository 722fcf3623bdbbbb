#include <optional>
#include <utility>

#include "base/module.hpp"
#include "base/process.hpp"
#include "image/detail/light_decode.hpp"
#include "image/detail/limits.hpp"
#include "image/detail/vips_functions.hpp"
#include "image/open.hpp"
#include "image/resample.hpp"

namespace lumastra::image {
namespace {

// The functions below forward to the module's, the libvips implementation; except for the
// program's own pictures (its logo and icons, PNG), which libpng and our Lanczos3 handle
// without loading libvips: that is most of the program's start and of its resident memory.
const detail::VipsFunctions& vips() {
  return platform::module_table<detail::VipsFunctions>(LUMASTRA_IMAGE_VIPS_MODULE,
                                                       detail::kVipsEntryPoint);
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

Rgba resize_exact(const std::filesystem::path& path, int width, int height) {
  detail::check_box(width, height);
  if (std::optional<Rgba> light = detail::decode_light(path)) return lanczos_resize(*light, width, height);
  return vips().resize_exact(path, width, height);
}

Rgba load_rgba(const std::filesystem::path& path) {
  if (std::optional<Rgba> light = detail::decode_light(path)) return std::move(*light);
  return vips().load_rgba(path);
}

}  // namespace lumastra::image
