#pragma once

#include "tk/widget.hpp"

namespace lumastra {

// Gives a window of the program's own fixed size its place in the middle of the screen, once
// the toolkit has done its pending layout work.
void set_centred_geometry(const tk::Widget& window, int width, int height);

}  // namespace lumastra
