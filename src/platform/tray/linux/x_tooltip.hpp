#pragma once

#include <X11/Xlib.h>

#include <string>

#include "platform/tray/linux/x_overlay_window.hpp"
#include "platform/tray/linux/xft_text.hpp"

namespace lumastra::platform {

// A tray icon's tooltip drawn on the tray thread's own display: one line of text in a small
// window the window manager leaves alone, near the pointer.
class XTooltip {
 public:
  // `name` names the window for the desktop's tools; users never see it.
  XTooltip(Display* display, std::string text, const std::string& name);
  ~XTooltip();
  XTooltip(const XTooltip&) = delete;
  XTooltip& operator=(const XTooltip&) = delete;

  // Shows the tooltip below the screen point, or above it near the screen's foot, kept inside
  // the screen.
  void show_near(int x, int y);
  void hide();
  Window window() const { return window_.get(); }
  // Serves an event of the tooltip's window.
  void handle(const XEvent& event);

 private:
  void redraw();

  Display* display_;
  int screen_;
  std::string text_;
  XftText font_;
  int width_;
  int height_;
  XOverlayWindow window_;
  bool shown_ = false;
};

}  // namespace lumastra::platform
