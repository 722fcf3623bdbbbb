#pragma once

#include "tk/core.hpp"

namespace lumastra::tk::detail {

// Gives Tk's own dialogs a Turkish message catalogue: msgcat takes it under a Turkish locale
// and keeps Tk's English texts under every other.
void add_turkish_texts(InterpCore& core);

}  // namespace lumastra::tk::detail
