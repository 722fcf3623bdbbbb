#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "platform/linux/x11_error_guard.hpp"

namespace lumastra::platform {

// A facility's own connection to the X server, covered by the error guard for its whole
// life: a failed request shows in its return value instead of ending the process.
class X11Connection {
 public:
  // An empty name means $DISPLAY. Throws std::runtime_error naming the display when it
  // cannot be opened.
  explicit X11Connection(const std::string& display_name);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  Display* get() const { return display_.get(); }
  int fd() const { return ConnectionNumber(display_.get()); }

 private:
  struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
  };

  std::unique_ptr<Display, CloseDisplay> display_;
  X11ErrorGuard error_guard_;
};

}  // namespace lumastra::platform
