/*
 * Reads the state of the X desktop by running its command-line tools and parsing their text
 * output. wmctrl lists the windows, and xwininfo and xprop turn each id into a Window. The wait
 * functions poll these queries through eventually until their condition holds or the time runs
 * out. Screenshots go through a per-process PNG file in the temp directory and are scanned for a
 * colour's bounding box. Clicks and keys go through xdotool after the window is activated. Nothing
 * is cached, so every query sees the desktop as it is now.
 */
#include "desktop.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
#include <utility>

#include "child_process.hpp"
#include "image/open.hpp"

namespace desktop {
namespace {

// Returns the integer that follows the first occurrence of `name`, or 0 when the name is absent;
// stoi skips the leading blank, so "Width: 640" gives 640.
int field(const std::string& text, const std::string& name) {
  const std::size_t at = text.find(name);
  return at == std::string::npos ? 0 : std::stoi(text.substr(at + name.size()));
}

// A failing xwininfo, as for a window destroyed since it was listed, gives nullopt, so callers
// drop such windows.
std::optional<Window> describe(const std::string& id) {
  const CommandResult info = run_command({"xwininfo", "-id", id});
  if (info.exit_code != 0) return std::nullopt;
  Window window;
  window.id = id;
  window.x = field(info.output, "Absolute upper-left X:");
  window.y = field(info.output, "Absolute upper-left Y:");
  window.width = field(info.output, "Width:");
  window.height = field(info.output, "Height:");
  window.viewable = info.output.find("Map State: IsViewable") != std::string::npos;
  // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
  const CommandResult extents = run_command({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
  // Only left, right and top are scanned; without the property, frame_x and frame_y stay 0.
  int left = 0, right = 0, top = 0;
  if (std::sscanf(extents.output.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d", &left,
                  &right, &top) == 3) {
    // Example: a client area at (110, 230) with left 10 and top 30 gives a frame at (100, 200).
    window.frame_x = window.x - left;
    window.frame_y = window.y - top;
  }
  return window;
}

}  // namespace

// wmctrl reads the UTF-8 title (_NET_WM_NAME); xdotool's name search reads the legacy
// WM_NAME, which Tk fills with raw UTF-8 that readers take for Latin-1.
std::vector<Window> windows_titled(const std::string& title) {
  const CommandResult listing = run_command({"wmctrl", "-l"});
  std::vector<Window> windows;
  std::istringstream lines(listing.output);
  // Each line holds the id, the desktop number, the host and then the title; getline after ws
  // keeps a title that contains spaces whole.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, desktop_number, host;
    fields >> id >> desktop_number >> host;
    std::string name;
    std::getline(fields >> std::ws, name);
    if (name != title) continue;
    if (auto window = describe(id)) windows.push_back(*window);
  }
  return windows;
}

std::optional<Window> wait_for_window(const std::string& title, int seconds) {
  std::optional<Window> seen;
  eventually(
      [&] {
        // seen ends on the last viewable match in the listing order; once it is set, the wait ends
        // on that poll.
        for (const Window& window : windows_titled(title))
          if (window.viewable) seen = window;
        return seen.has_value();
      },
      std::chrono::seconds(seconds));
  return seen;
}

bool wait_until_gone(const std::string& title, int seconds) {
  return eventually(
      [&] {
        // Windows that carry the title but are unmapped count as gone.
        for (const Window& window : windows_titled(title))
          if (window.viewable) return false;
        return true;
      },
      std::chrono::seconds(seconds));
}

bool wait_for_count(const std::string& title, std::size_t count, int seconds) {
  return eventually(
      [&] {
        std::size_t viewable = 0;
        // The bool adds 0 or 1.
        for (const Window& window : windows_titled(title)) viewable += window.viewable;
        return viewable == count;
      },
      std::chrono::seconds(seconds));
}

// nullopt once the window no longer exists.
std::optional<Window> refresh(const Window& window) { return describe(window.id); }

Window wait_for_frame_at(const Window& window, int x, int y, int seconds) {
  // Starts from the given window, so if every refresh fails the caller gets it back unchanged.
  Window seen = window;
  eventually(
      [&] {
        if (auto now = refresh(window)) seen = *now;
        return seen.frame_x == x && seen.frame_y == y;
      },
      std::chrono::seconds(seconds));
  return seen;
}

lumastra::image::Rgba screenshot(const Window& window) {
  // The pid keeps parallel test processes apart; calls within one process reuse the same file one
  // after another.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("lumastra-shot-" + std::to_string(::getpid()) + ".png");
  run_command({"import", "-window", window.id, file.string()});
  lumastra::image::Rgba image = lumastra::image::load_rgba(file);
  std::filesystem::remove(file);
  return image;
}

void move_pointer_away() { run_command({"xdotool", "mousemove", "0", "0"}); }

// Pixels are RGBA with 4 bytes each, and alpha is ignored; pixel bytes 00 78 d4 make 0x0078d4. The
// box edges are inclusive.
std::optional<Box> find_colour(const lumastra::image::Rgba& image, unsigned rgb) {
  std::optional<Box> box;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
      const unsigned colour = (unsigned{pixel[0]} << 16) | (unsigned{pixel[1]} << 8) | pixel[2];
      if (colour != rgb) continue;
      if (!box) box = Box{x, y, x, y};
      box->left = std::min(box->left, x);
      box->top = std::min(box->top, y);
      box->right = std::max(box->right, x);
      box->bottom = std::max(box->bottom, y);
    }
  }
  return box;
}

std::optional<Box> wait_for_colour(const Window& window, unsigned rgb, int seconds) {
  move_pointer_away();
  // False when either box is empty, so a colour absent from both shots never counts as standing
  // still.
  const auto same = [](const std::optional<Box>& a, const std::optional<Box>& b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
  };
  std::optional<Box> last, now;
  eventually(
      [&] {
        // The previous shot's box moves into last and the new one into now, so each poll compares
        // two consecutive shots.
        last = std::exchange(now, find_colour(screenshot(window), rgb));
        return same(last, now);
      },
      std::chrono::seconds(seconds));
  // nullopt unless the last two shots agreed before the time ran out.
  return same(last, now) ? now : std::nullopt;
}

bool is_active_on_top(const Window& window) {
  // "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x400072"; the stacking list ends with the top.
  const auto last_id = [](const std::string& property) {
    const std::string text = run_command({"xprop", "-root", property}).output;
    // Takes the last hex id in the output: the only one for the active window, the topmost one for
    // the stacking list. stoul with base 16 accepts the "0x" prefix, and comparing numbers makes
    // leading zeros irrelevant.
    const std::size_t at = text.rfind("0x");
    return at == std::string::npos ? 0 : std::stoul(text.substr(at), nullptr, 16);
  };
  const unsigned long id = std::stoul(window.id, nullptr, 16);
  return last_id("_NET_ACTIVE_WINDOW") == id && last_id("_NET_CLIENT_LIST_STACKING") == id;
}

void click(const Window& window, int x, int y) {
  // --sync waits for the activation before the pointer moves; mousemove --window takes x and y
  // relative to the window.
  run_command({"xdotool", "windowactivate", "--sync", window.id});
  run_command({"xdotool", "mousemove", "--window", window.id, std::to_string(x), std::to_string(y),
               "click", "1"});
}

void key(const Window& window, const std::string& keys) {
  run_command({"xdotool", "windowactivate", "--sync", window.id});
  // Keys go through XTEST to the focused window: Tk ignores sent (synthetic) key events.
  run_command({"xdotool", "key", "--clearmodifiers", keys});
}

// -i makes wmctrl treat the argument as an id rather than a title.
void close(const Window& window) { run_command({"wmctrl", "-i", "-c", window.id}); }

}  // namespace desktop
