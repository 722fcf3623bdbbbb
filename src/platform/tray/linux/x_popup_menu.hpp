#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/tray/linux/x_overlay_window.hpp"
#include "platform/tray/linux/xft_text.hpp"

namespace lumastra::platform {

// A tray icon's popup menu drawn on the tray thread's own display: a list of plain items in
// a window the window manager leaves alone, holding the pointer while it is open so that a
// click elsewhere closes it.
class XPopupMenu {
 public:
  // `name` names the window for the desktop's tools; users never see it.
  XPopupMenu(Display* display, std::vector<std::string> labels, const std::string& name);
  ~XPopupMenu();
  XPopupMenu(const XPopupMenu&) = delete;
  XPopupMenu& operator=(const XPopupMenu&) = delete;

  // Opens the menu with its corner at the screen point, kept inside the screen.
  void open_at(int x, int y);
  void close();
  bool is_open() const { return open_; }
  Window window() const { return window_.get(); }
  // Serves an event of the menu's window; returns the index of the item chosen, which also
  // closes the menu.
  std::optional<std::size_t> handle(const XEvent& event);

 private:
  std::optional<std::size_t> item_at(int x, int y) const;
  void highlight(std::optional<std::size_t> item);
  void redraw();

  Display* display_;
  int screen_;
  std::vector<std::string> labels_;
  XftText text_;
  int row_height_;
  int width_;
  int height_;
  XOverlayWindow window_;
  bool open_ = false;
  std::optional<std::size_t> highlighted_;
  std::optional<std::size_t> pressed_;
};

}  // namespace lumastra::platform
