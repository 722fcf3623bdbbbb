/*
 * Sizes a one-line tooltip window to its text with padding on every side, then shows or hides it
 * near a screen point. It paints only on Expose, drawing its text over the background the server
 * fills in. The destructor hides it, so it is never left mapped.
 */
#include "platform/tray/linux/x_tooltip.hpp"

#include <algorithm>

namespace lumastra::platform {
namespace {

constexpr double font_pixels = 13;
constexpr int padding = 6;
// Between the pointer and the tooltip, so that the tooltip does not cover what it explains.
constexpr int gap = 20;
constexpr unsigned long background = 0xffffe1;
constexpr unsigned long border = 0x767676;

}  // namespace

XTooltip::XTooltip(Display* display, std::string text, const std::string& name)
    : display_(display), screen_(DefaultScreen(display)), text_(std::move(text)), font_(display, screen_, font_pixels),
      width_(font_.width(text_) + 2 * padding), height_(font_.height() + 2 * padding),
      window_(display, width_, height_, {background, border, ExposureMask}, name) {}

XTooltip::~XTooltip() { hide(); }

void XTooltip::show_near(int x, int y) {
  const int screen_width = DisplayWidth(display_, screen_);
  const int screen_height = DisplayHeight(display_, screen_);
  // Centred on the pointer, then clamped so the window and its border stay on the screen.
  x = std::clamp(x - width_ / 2, 0, std::max(0, screen_width - width_ - 2));
  // Example: screen height 1080, tooltip height 30 and y 1040 give 1040 + 20 + 32 > 1080, so the
  // tooltip goes above, at 988.
  y = y + gap + height_ + 2 > screen_height ? y - gap - height_ - 2 : y + gap;
  XMoveWindow(display_, window_.get(), x, std::max(0, y));
  XMapRaised(display_, window_.get());
  shown_ = true;
  XFlush(display_);
}

void XTooltip::hide() {
  if (!shown_) return;
  shown_ = false;
  XUnmapWindow(display_, window_.get());
  XFlush(display_);
}

void XTooltip::handle(const XEvent& event) {
  if (event.type == Expose && event.xexpose.count == 0) redraw();
}

void XTooltip::redraw() {
  font_.draw(window_.draw(), window_.ink(), padding, padding + font_.ascent(), text_);
  XFlush(display_);
}

}  // namespace lumastra::platform
