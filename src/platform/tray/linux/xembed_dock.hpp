#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/linux/fd_loop.hpp"
#include "platform/linux/x11_connection.hpp"
#include "platform/tray/tray.hpp"

namespace lumastra::platform {

class XPopupMenu;
class XTooltip;

// The XEmbed icon's window and its events, on a display connection of its own: a small window
// docked into the screen's tray manager, docked again with a manager that appears later or comes
// back. Made on any thread; once its loop serves it, used on that loop's thread only, which
// holds it until the handler that runs has returned, however the icon was dropped.
class XembedDock final : public FdLoop::Source {
 public:
  struct Handlers {
    std::function<void()> click;
    std::function<void()> double_click;
  };

  // Opens the display, makes the window and asks the tray manager, if any, to dock it.
  XembedDock(TrayIconContent content, Handlers handlers);
  ~XembedDock() override;
  XembedDock(const XembedDock&) = delete;
  XembedDock& operator=(const XembedDock&) = delete;

  static bool tray_manager_present();
  bool docked() const { return manager_ != None; }

  void dispatch() override;
  FdLoop::Wait wait() override;

  void set_visible(bool visible);
  // Takes the window off the tray for good; no handler runs afterwards.
  void end();

 private:
  struct Atoms {
    Atom selection;
    Atom opcode;
    Atom manager;
    Atom xembed_info;
    Atom net_wm_name;
    Atom utf8_string;
  };

  void handle_pending();
  void handle(const XEvent& event);
  void handle_icon_event(const XEvent& event);
  void create_window();
  void destroy_window();
  void dock();
  void draw();
  void open_menu(int x, int y);
  void show_tooltip_when_due();
  void hide_tooltip();
  void choose(std::size_t item);

  TrayIconContent content_;
  Handlers handlers_;
  X11Connection connection_;
  Display* display_;
  Atoms atoms_{};
  std::unique_ptr<XPopupMenu> menu_;
  std::unique_ptr<XTooltip> tooltip_;
  // When the pointer that entered the icon at (x, y) has rested long enough.
  std::optional<std::chrono::steady_clock::time_point> tooltip_due_;
  int pointer_x_ = 0;
  int pointer_y_ = 0;
  Window icon_ = None;
  Window manager_ = None;
  bool visible_ = true;
  bool ended_ = false;
  Time last_click_ = 0;
};

}  // namespace lumastra::platform
