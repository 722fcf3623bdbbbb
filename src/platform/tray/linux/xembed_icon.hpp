#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/x11_connection.hpp"
#include "platform/tray/tray.hpp"
#include "sync/mutex.hpp"

namespace lumastra::platform {

class XPopupMenu;
class XTooltip;

// A tray icon for X system trays (the freedesktop system tray protocol, XEmbed): a small
// window of its own, docked into the tray manager of the screen, on a display connection and
// thread of its own, so it lives on whatever happens to the program's windows. The first
// button clicks, the third opens the menu; a pointer that rests on it shows the tooltip. A tray manager that appears later, or comes back,
// is docked with again.
class XembedIcon final : public TrayIcon {
 public:
  explicit XembedIcon(TrayIconContent content);
  ~XembedIcon() override;
  XembedIcon(const XembedIcon&) = delete;
  XembedIcon& operator=(const XembedIcon&) = delete;

  // Whether the default screen of $DISPLAY has a system tray manager.
  static bool tray_manager_present();

  void set_click_handlers(std::function<void()> click, std::function<void()> double_click) override;
  void run_detached() override;
  void set_visible(bool visible) override;
  void stop() override;

 private:
  struct Atoms {
    Atom selection;
    Atom opcode;
    Atom manager;
    Atom xembed_info;
    Atom net_wm_name;
    Atom utf8_string;
  };

  bool on_thread() const { return std::this_thread::get_id() == thread_.get_id(); }
  void run();
  bool run_tasks();
  void call(const std::function<void()>& task);
  void wake() const;
  void handle(const XEvent& event);
  void handle_icon_event(const XEvent& event);
  void create_window();
  void destroy_window();
  void dock();
  void draw();
  void open_menu(int x, int y);
  // -1, or how long the loop may wait before the tooltip is due.
  int wait_ms() const;
  void show_tooltip_when_due();
  void hide_tooltip();
  void choose(std::size_t item);

  TrayIconContent content_;
  std::function<void()> click_;
  std::function<void()> double_click_;
  std::unique_ptr<X11Connection> connection_;
  Display* display_ = nullptr;
  Atoms atoms_{};
  std::unique_ptr<XPopupMenu> menu_;
  std::unique_ptr<XTooltip> tooltip_;
  // Tray thread only: when the pointer that entered the icon at (x, y) has rested long enough.
  std::optional<std::chrono::steady_clock::time_point> tooltip_due_;
  int pointer_x_ = 0;
  int pointer_y_ = 0;
  Window icon_ = None;     // tray thread only once it runs
  Window manager_ = None;  // tray thread only once it runs
  bool visible_ = true;    // tray thread only once it runs
  bool ended_ = false;     // tray thread only once it runs
  Time last_click_ = 0;
  int wake_fd_ = -1;
  sync::Mutex mutex_;
  std::vector<std::function<void()>> tasks_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
  std::once_flag stopped_;
};

}  // namespace lumastra::platform
