#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/linux/x11_connection.hpp"

namespace lumastra::platform {

// Presses of the Print key anywhere on the display, seen as XInput2 raw key events on the
// root window. Nothing is grabbed, so the focused window still receives the key, and a grab
// held by another program does not hide it from us. Raw events carry no modifier state:
// Shift+Print is a press like any other. Not thread-safe: one thread drives it.
class Xi2PrintKeyEvents {
 public:
  // An empty name means $DISPLAY. Throws std::runtime_error when the display cannot be
  // opened or lacks XInput 2.
  explicit Xi2PrintKeyEvents(const std::string& display_name);

  int connection_fd() const { return connection_.fd(); }

  // Handles every event that has arrived, without blocking; returns how many of them were
  // presses of the Print key.
  int take_presses();

 private:
  bool is_keymap_change(XEvent& event);
  bool is_print_press(XEvent& event);
  void refresh_print_keycodes();

  X11Connection connection_;
  int xi_opcode_ = 0;
  int xkb_event_base_ = -1;
  // Indexed by keycode. Several keycodes may carry the Print keysym (107 and 218 on evdev).
  std::vector<bool> print_keycodes_;
};

}  // namespace lumastra::platform
