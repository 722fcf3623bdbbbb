/*
 * Scales a size given at 96 DPI to the screen and lets the toolkit finish its pending layout. It
 * then sets size and position together as one "WxH+X+Y" geometry string.
 */
#include "app/centred_geometry.hpp"

#include <string>

#include "tk/placement.hpp"

namespace lumastra {

void set_centred_geometry(const tk::Widget& window, tk::Pixels width_at_96_dpi, tk::Pixels height_at_96_dpi) {
  const int width = tk::scaled(width_at_96_dpi);
  const int height = tk::scaled(height_at_96_dpi);
  window.update_idletasks();
  // The offsets come from the room the screen leaves beside the window on each axis.
  const int x = tk::centred_offset(window.winfo_int("screenwidth") - width);
  const int y = tk::centred_offset(window.winfo_int("screenheight") - height);
  window.geometry(std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) +
                  "+" + std::to_string(y));
}

}  // namespace lumastra
