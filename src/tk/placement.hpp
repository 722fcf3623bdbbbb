#pragma once

#include "platform/desktop/desktop_metrics.hpp"
#include "tk/widget.hpp"

namespace lumastra::tk {

// Half of the room left around a window, rounded down (towards minus infinity when the window
// is larger than the screen).
int centred_offset(int free_space);

// The part of the window's screen that panels and taskbars leave free: the desktop's work area,
// or the whole screen where the desktop does not say.
platform::ScreenArea work_area(const Widget& window);

// Moves `window` so that its current size is centred on the screen; the size stays.
void center_window_on_screen(const Widget& window);

}  // namespace lumastra::tk
