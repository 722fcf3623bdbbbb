#pragma once

#include <X11/Xlib.h>

namespace lumastra::platform {

// Xlib's default error handler ends the process; ours takes its place (see
// survive_display_protocol_errors). A facility that owns a display of its own registers it
// here for the display's lifetime: protocol errors on it (a requestor window that vanished
// mid-transfer) are dropped silently; those on every other display are reported.
class X11ErrorGuard {
 public:
  explicit X11ErrorGuard(Display* display);
  ~X11ErrorGuard();
  X11ErrorGuard(const X11ErrorGuard&) = delete;
  X11ErrorGuard& operator=(const X11ErrorGuard&) = delete;

 private:
  Display* display_;
};

}  // namespace lumastra::platform
