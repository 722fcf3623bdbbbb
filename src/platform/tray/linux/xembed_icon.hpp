#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/linux/x11_connection.hpp"
#include "platform/tray/tray.hpp"
#include "sync/mutex.hpp"
#include "platform/linux/fd_loop.hpp"

namespace lumastra::platform {

class XembedDock;

// A tray icon for X system trays (the freedesktop system tray protocol, XEmbed) on a loop
// thread of its own, so it lives on whatever happens to the program's windows. The first
// button clicks, the third opens the menu; a pointer that rests on it shows the tooltip. A
// tray manager that appears later, or comes back, is docked with again. The icon may be
// dropped by one of its own actions: its loop keeps the window's state until that action
// has returned.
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
  TrayIconContent content_;
  std::function<void()> click_;
  std::function<void()> double_click_;
  std::shared_ptr<XembedDock> dock_;
  std::unique_ptr<FdLoop> loop_;
  std::once_flag stopped_;
};

}  // namespace lumastra::platform
