/*
 * Lays out a fixed list of labels as equal rows. Each row is as tall as the font plus padding, and
 * the window is as wide as the widest label plus padding. open_at places, maps and grabs the
 * window. handle turns the window's events into highlights, redraws and a chosen index. close
 * ungrabs and unmaps, and the destructor calls it so that no grab outlives the menu. An item
 * counts as chosen only when the press and the release land on the same row.
 */
#include "platform/tray/linux/x_popup_menu.hpp"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

namespace lumastra::platform {
namespace {

constexpr double font_pixels = 14;
constexpr int padding = 12;
constexpr int row_padding = 6;
constexpr unsigned long background = 0xffffff;
constexpr unsigned long highlighted = 0xcce4f7;
constexpr unsigned long border = 0xa0a0a0;

}  // namespace

namespace {

// With no labels this is zero, and the menu is then only padding wide.
int widest_of(XftText& text, const std::vector<std::string>& labels) {
  int widest = 0;
  for (const std::string& label : labels) widest = std::max(widest, text.width(label));
  return widest;
}

}  // namespace

// The list relies on the header's declaration order: text_ comes before row_height_ and width_,
// and every size before window_. The height is at least one pixel because X rejects a zero-sized
// window. Example: a text height of 17 gives rows of 29 and, with three labels, a height of 87.
XPopupMenu::XPopupMenu(Display* display, std::vector<std::string> labels, const std::string& name)
    : display_(display), screen_(DefaultScreen(display)), labels_(std::move(labels)),
      text_(display, screen_, font_pixels), row_height_(text_.height() + 2 * row_padding),
      width_(widest_of(text_, labels_) + 2 * padding),
      height_(std::max<int>(1, row_height_ * static_cast<int>(labels_.size()))),
      window_(display, width_, height_,
              {background, border,
               ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask | KeyPressMask},
              name) {}

XPopupMenu::~XPopupMenu() { close(); }

void XPopupMenu::open_at(int x, int y) {
  const int screen_width = DisplayWidth(display_, screen_);
  const int screen_height = DisplayHeight(display_, screen_);
  // Keeps the menu and its one-pixel border on each side within the screen's width; on a screen
  // narrower than the menu it sits at 0.
  x = std::clamp(x, 0, std::max(0, screen_width - width_ - 2));
  // A menu that would pass the screen's foot opens above the point instead. Example: screen height
  // 1080, menu height 90 and y 1050 give 1050 + 92 > 1080, so y becomes 958.
  if (y + height_ + 2 > screen_height) y -= height_ + 2;
  y = std::max(0, y);
  // Clears the last opening's state, so no row starts highlighted and a release cannot complete an
  // earlier press.
  highlighted_.reset();
  pressed_.reset();
  XMoveWindow(display_, window_.get(), x, y);
  XMapRaised(display_, window_.get());
  open_ = true;
  // The pointer and keys come here wherever they are, so that a click outside closes the menu.
  XGrabPointer(display_, window_.get(), False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, None, None, CurrentTime);
  XGrabKeyboard(display_, window_.get(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XFlush(display_);
}

void XPopupMenu::close() {
  if (!open_) return;
  open_ = false;
  XUngrabPointer(display_, CurrentTime);
  XUngrabKeyboard(display_, CurrentTime);
  XUnmapWindow(display_, window_.get());
  XFlush(display_);
}

std::optional<std::size_t> XPopupMenu::item_at(int x, int y) const {
  // Coordinates are relative to the menu window. With the pointer grabbed, events from outside it
  // still arrive, and they map to no item.
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return std::nullopt;
  // Example: rows of 29 pixels and y = 65 give row 2.
  const auto row = static_cast<std::size_t>(y / row_height_);
  // Reached only with no labels, where the one-pixel window has a row 0 but no item.
  if (row >= labels_.size()) return std::nullopt;
  return row;
}

std::optional<std::size_t> XPopupMenu::handle(const XEvent& event) {
  switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0) redraw();
      break;
    case MotionNotify:
      highlight(item_at(event.xmotion.x, event.xmotion.y));
      break;
    case LeaveNotify:
      highlight(std::nullopt);
      break;
    case ButtonPress:
      // A press off every row, even outside the window, closes the menu; a press on a row is kept
      // for the release to match.
      pressed_ = item_at(event.xbutton.x, event.xbutton.y);
      if (!pressed_) close();
      break;
    case ButtonRelease: {
      const auto item = item_at(event.xbutton.x, event.xbutton.y);
      // Pressing on one row and releasing on another chooses nothing and leaves the menu open.
      if (item && item == pressed_) {
        close();
        return item;
      }
      break;
    }
    case KeyPress:
      if (XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) == XK_Escape) close();
      break;
    default:
      break;
  }
  return std::nullopt;
}

void XPopupMenu::highlight(std::optional<std::size_t> item) {
  // A move within the same row causes no repaint.
  if (item == highlighted_) return;
  highlighted_ = item;
  redraw();
}

void XPopupMenu::redraw() {
  GC gc = DefaultGC(display_, screen_);
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const int top = static_cast<int>(i) * row_height_;
    XSetForeground(display_, gc, highlighted_ == i ? highlighted : background);
    XFillRectangle(display_, window_.get(), gc, 0, top, static_cast<unsigned>(width_), static_cast<unsigned>(row_height_));
    text_.draw(window_.draw(), window_.ink(), padding, top + row_padding + text_.ascent(), labels_[i]);
  }
  XFlush(display_);
}

}  // namespace lumastra::platform
