/*
 * Exports one C entry point that returns a constant table of this module's three image functions.
 */
#include "image/detail/vips_functions.hpp"

extern "C" [[gnu::visibility("default")]] const lumastra::image::detail::VipsFunctions*
lumastra_image_vips_functions() {
  using namespace lumastra::image::vips_module;
  static constexpr lumastra::image::detail::VipsFunctions functions{&thumbnail_file, &resize_exact, &load_rgba};
  return &functions;
}
