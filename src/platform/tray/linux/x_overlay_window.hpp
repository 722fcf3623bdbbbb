#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <string>

namespace lumastra::platform {

// A window the window manager leaves alone, on the default screen, with one ink to draw its
// text in: the tray icon's menu and tooltip.
class XOverlayWindow {
 public:
  struct Look {
    unsigned long background;
    unsigned long border;
    long event_mask;
  };
  // `name` names the window for the desktop's tools; users never see it.
  XOverlayWindow(Display* display, int width, int height, const Look& look, const std::string& name);
  ~XOverlayWindow();
  XOverlayWindow(const XOverlayWindow&) = delete;
  XOverlayWindow& operator=(const XOverlayWindow&) = delete;

  Window get() const { return window_; }
  XftDraw* draw() const { return draw_; }
  const XftColor& ink() const { return ink_; }

 private:
  Display* display_;
  int screen_;
  Window window_;
  XftDraw* draw_ = nullptr;
  XftColor ink_{};
};

}  // namespace lumastra::platform
