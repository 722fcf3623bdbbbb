/*
 * Places windows from Tk's reports of screen and window size, and falls back to the whole screen
 * when the desktop names no work area.
 */
#include "tk/placement.hpp"

#include <cmath>
#include <optional>
#include <string>

namespace lumastra::tk {

// Dividing by 2.0 before flooring makes -5 give -3, where integer division would give -2.
int centred_offset(int free_space) { return static_cast<int>(std::floor(free_space / 2.0)); }

platform::ScreenArea work_area(const Widget& window) {
  if (const std::optional<platform::ScreenArea> area = platform::work_area(window.interp().display())) return *area;
  return {0, 0, window.winfo_int("screenwidth"), window.winfo_int("screenheight")};
}

void center_window_on_screen(const Widget& window) {
  // Pending layout runs first, so winfo reports the window's size after it.
  window.update_idletasks();
  const int x = centred_offset(window.winfo_int("screenwidth") - window.winfo_int("width"));
  const int y = centred_offset(window.winfo_int("screenheight") - window.winfo_int("height"));
  window.geometry("+" + std::to_string(x) + "+" + std::to_string(y));
}

}  // namespace lumastra::tk
