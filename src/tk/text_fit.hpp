#pragma once

#include <string>
#include <string_view>

#include "tk/interp.hpp"
#include "tk/word.hpp"

namespace lumastra::tk {

// `text` as it fits in `width` pixels of `font`: whole when it fits, else its beginning and
// its end around "…", cut between characters; each line on its own. UI thread only.
std::string fit_middle(const Interp& interp, const Word& font, std::string_view text, int width);

}  // namespace lumastra::tk
