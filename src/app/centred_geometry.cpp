#include "app/centred_geometry.hpp"

#include <string>

#include "tk/placement.hpp"

namespace lumastra {

void set_centred_geometry(const tk::Widget& window, int width, int height) {
  window.update_idletasks();
  const int x = tk::centred_offset(window.winfo_int("screenwidth") - width);
  const int y = tk::centred_offset(window.winfo_int("screenheight") - height);
  window.geometry(std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) +
                  "+" + std::to_string(y));
}

}  // namespace lumastra
