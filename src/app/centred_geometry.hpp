#pragma once

#include "tk/widget.hpp"

namespace lumastra {

// Gives a window of the program's own fixed size its place in the middle of the screen, once
// the toolkit has done its pending layout work. The size is given at 96 DPI.
void set_centred_geometry(const tk::Widget& window, tk::Pixels width, tk::Pixels height);

}  // namespace lumastra
