#pragma once

#include <memory>
#include <string>

// A window of a client of the test's own, on a display connection of its own ($DISPLAY unless
// another display is named), that holds the keyboard focus and notes the keys it receives:
// another program in front of ours. Xlib stays out of this header: its macros (None, Bool,
// Status...) break the toolkit's and the test framework's headers included after it.
class FocusedXWindow {
 public:
  explicit FocusedXWindow(const std::string& display_name = {});
  ~FocusedXWindow();
  FocusedXWindow(const FocusedXWindow&) = delete;
  FocusedXWindow& operator=(const FocusedXWindow&) = delete;

  // Whether a press of `keysym` (an X keysym such as XK_Print) reaches the window within 10 s.
  bool receives_key_press(unsigned long keysym);

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};
