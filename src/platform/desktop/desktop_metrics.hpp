#pragma once

#include <optional>

namespace lumastra::platform {

// A rectangle of the screen, in the screen's pixels.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The toolkit's own connection to the display, where it has one (an X11 Display*): read over
// it, the figures below cost no connection of their own. Only on the thread that owns it.
using ToolkitDisplay = void*;

// The dots per inch the desktop asks programs to draw at (125 % is 120): the X resource
// Xft.dpi on X11, the system's DPI on Windows. Empty when the desktop names none.
std::optional<double> desktop_dpi(ToolkitDisplay display = nullptr);

// The part of the screen that panels and taskbars leave to windows; empty when the desktop
// does not say.
std::optional<ScreenArea> work_area(ToolkitDisplay display = nullptr);

}  // namespace lumastra::platform
