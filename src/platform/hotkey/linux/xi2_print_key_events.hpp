#pragma once

#include <X11/Xlib.h>

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/x11_connection.hpp"

namespace lumastra::platform {

// Presses of the Print key alone anywhere on the display, seen as XInput2 raw key events on
// the root window. Nothing is grabbed, so the focused window still receives the key, and a
// grab held by another program does not hide it from us. Raw events carry no modifier state,
// so the keys held down are followed from their own raw presses and releases: a Print pressed
// while Shift, Control, Alt or Super is held is the desktop's own chord and does not count.
// Not thread-safe: one thread drives it.
class Xi2PrintKeyEvents {
 public:
  // An empty name means $DISPLAY. Throws std::runtime_error when the display cannot be
  // opened or lacks XInput 2.
  explicit Xi2PrintKeyEvents(const std::string& display_name);

  int connection_fd() const { return connection_.fd(); }

  // Handles every event that has arrived, without blocking; returns how many of them were
  // presses of the Print key with no modifier held.
  int take_presses();

 private:
  enum class KeyRole : std::uint8_t { other, print, modifier };
  static constexpr std::size_t kKeycodes = 256;

  bool is_keymap_change(XEvent& event);
  // Follows the held keys; true for a press of Print alone.
  bool take_key_event(XEvent& event);
  KeyRole role_of(int keycode) const;
  bool modifier_held() const;
  void refresh_key_roles();
  void read_held_keys();

  X11Connection connection_;
  int xi_opcode_ = 0;
  int xkb_event_base_ = -1;
  // Indexed by keycode. Several keycodes may carry the Print keysym (107 and 218 on evdev).
  std::vector<KeyRole> key_roles_;
  std::bitset<kKeycodes> held_;
};

}  // namespace lumastra::platform
