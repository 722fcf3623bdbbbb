#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/rgba.hpp"

// What a user sees on the test desktop, read with the desktop's own tools (xdotool,
// xwininfo, import), and the clicks and keys a user would give.
namespace desktop {

struct Window {
  std::string id;
  int x = 0;  // of the client area, on the screen
  int y = 0;
  int width = 0;
  int height = 0;
  int frame_x = 0;  // of the window manager's frame around it
  int frame_y = 0;
  bool viewable = false;
};

struct Box {
  int left = 0;
  int top = 0;
  int right = 0;  // inclusive
  int bottom = 0;
  int centre_x() const { return (left + right) / 2; }
  int centre_y() const { return (top + bottom) / 2; }
};

// Every top-level window whose title is exactly `title`, mapped or not.
std::vector<Window> windows_titled(const std::string& title);
// The first viewable one, waiting up to `seconds` for it.
std::optional<Window> wait_for_window(const std::string& title, int seconds = 15);
// Whether no viewable window has that title within `seconds`.
bool wait_until_gone(const std::string& title, int seconds = 10);
// Whether `count` viewable windows have that title within `seconds`.
bool wait_for_count(const std::string& title, std::size_t count, int seconds = 10);
std::optional<Window> refresh(const Window& window);
// The window once its frame stands at (x, y), or as last seen after `seconds`: a window may
// be mapped at one place and moved to its own right after.
Window wait_for_frame_at(const Window& window, int x, int y, int seconds = 5);

lumastra::image::Rgba screenshot(const Window& window);
// Puts the pointer in the screen's top-left corner, off every window of ours, so that no button
// shows its hover colours.
void move_pointer_away();
// The smallest box holding every pixel of exactly that colour, if any.
std::optional<Box> find_colour(const lumastra::image::Rgba& image, unsigned rgb);

// The box of that colour in the window once it shows and stands still on two screenshots in a
// row, with the pointer away: a window maps before the toolkit has drawn all of it. For a
// program in another process: one run by the test itself draws only while the test serves it.
std::optional<Box> wait_for_colour(const Window& window, unsigned rgb, int seconds = 5);

// Whether the window manager holds `window` as the active window, above every other window.
bool is_active_on_top(const Window& window);

// Raises the window and clicks at a point of its client area.
void click(const Window& window, int x, int y);
void key(const Window& window, const std::string& keys);
// Asks the window manager to close the window, as its title bar's close button does.
void close(const Window& window);

}  // namespace desktop
