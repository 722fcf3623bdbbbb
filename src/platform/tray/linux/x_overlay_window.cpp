/*
 * Creates and owns a window on the root of the default screen that the window manager neither
 * decorates nor moves, together with an Xft drawing context and one allocated text colour. The
 * constructor either gets all three or releases what it made and throws. The destructor frees them
 * in reverse order.
 */
#include "platform/tray/linux/x_overlay_window.hpp"

#include <stdexcept>

namespace lumastra::platform {

XOverlayWindow::XOverlayWindow(Display* display, int width, int height, const Look& look, const std::string& name)
    : display_(display), screen_(DefaultScreen(display)) {
  XSetWindowAttributes attributes{};
  // Override-redirect keeps the window manager away from it, and save-under asks the server to
  // keep what it covers, so unmapping it needs no repaint of the windows below.
  attributes.override_redirect = True;
  attributes.background_pixel = look.background;
  attributes.border_pixel = look.border;
  attributes.save_under = True;
  attributes.event_mask = look.event_mask;
  window_ = XCreateWindow(display_, RootWindow(display_, screen_), 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 1, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWSaveUnder | CWEventMask, &attributes);
  XStoreName(display_, window_, name.c_str());
  Visual* visual = DefaultVisual(display_, screen_);
  const Colormap colormap = DefaultColormap(display_, screen_);
  draw_ = XftDrawCreate(display_, window_, visual, colormap);
  // If this fails, the draw context is destroyed only if it was made, and the window always is,
  // because no destructor runs for an object whose constructor throws.
  if (!draw_ || !XftColorAllocName(display_, visual, colormap, "#212529", &ink_)) {
    if (draw_) XftDrawDestroy(draw_);
    XDestroyWindow(display_, window_);
    throw std::runtime_error("cannot draw on the window " + name);
  }
}

XOverlayWindow::~XOverlayWindow() {
  XftColorFree(display_, DefaultVisual(display_, screen_), DefaultColormap(display_, screen_), &ink_);
  XftDrawDestroy(draw_);
  XDestroyWindow(display_, window_);
}

}  // namespace lumastra::platform
