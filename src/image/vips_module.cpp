#include "image/detail/vips_functions.hpp"
#include "image/ico.hpp"
#include "image/open.hpp"

// Inside the module these names are the libvips implementations; in the program they forward here.
extern "C" [[gnu::visibility("default")]] const lumastra::image::detail::VipsFunctions*
lumastra_image_vips_functions() {
  using namespace lumastra::image;
  static constexpr detail::VipsFunctions functions{
      &thumbnail_file, &resize_exact, &load_rgba, &save_ico};
  return &functions;
}
