#pragma once

#include <functional>

namespace lumastra::platform {

// A global key that calls its handler on the facility's own thread whenever it is pressed,
// whatever application has the focus. The key is never swallowed: everyone else still
// receives it.
class Hotkey {
 public:
  virtual ~Hotkey() = default;
  // Starts listening for the Print Screen key pressed alone: Print with Shift, Control, Alt
  // or Super held is the desktop's own chord and calls nothing. Throws with the reason when it
  // cannot listen.
  virtual void listen_print_screen(std::function<void()> handler) = 0;
};

}  // namespace lumastra::platform
