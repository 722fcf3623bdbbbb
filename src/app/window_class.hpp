#pragma once

namespace lumastra {

// The class of every window of the program (WM_CLASS): taskbars group the windows under it
// and match them to the desktop entry by its StartupWMClass.
inline constexpr const char* kWindowClass = "Lumastra";

}  // namespace lumastra
