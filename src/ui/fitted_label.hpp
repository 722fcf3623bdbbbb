#pragma once

#include <string>

#include "tk/widget.hpp"

namespace lumastra {

// Gives `label` the text, cut in its middle ("…") to what the label shows in `width` pixels of
// the screen, its own border and padding taken off: a long file name keeps its beginning and
// its extension, where the packer would cut both ends. UI thread only.
void set_fitted_text(const tk::Widget& label, const std::string& text, int width);

}  // namespace lumastra
