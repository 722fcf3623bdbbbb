#pragma once

#include <windows.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "platform/tray/tray.hpp"

namespace lumastra::platform {

// The notification area of the Windows taskbar (Shell_NotifyIconW).
class ShellTrayIcon;
class ShellTray final : public Tray {
 public:
  std::shared_ptr<TrayIcon> create_icon(TrayIconContent content) override;
  // The icon made last, while it lives.
  std::shared_ptr<ShellTrayIcon> current_icon();

 private:
  std::mutex mutex_;
  std::weak_ptr<ShellTrayIcon> current_;  // guarded by mutex_
};

// One icon with a hidden window of its own on the tray thread, which receives the icon's
// mouse messages and the taskbar's "TaskbarCreated" broadcast (Explorer restarted: the icon
// is added again). The menu is a popup menu tracked on that thread.
class ShellTrayIcon final : public TrayIcon {
 public:
  explicit ShellTrayIcon(TrayIconContent content) : content_(std::move(content)) {}
  ~ShellTrayIcon() override;
  ShellTrayIcon(const ShellTrayIcon&) = delete;
  ShellTrayIcon& operator=(const ShellTrayIcon&) = delete;

  void set_click_handlers(std::function<void()> click, std::function<void()> double_click) override;
  void run_detached() override;
  void set_visible(bool visible) override;
  void stop() override;

  // Shows a balloon from the icon (a toast on Windows 10 and 11) and returns at once; false
  // when the icon is not in the notification area.
  bool show_balloon(const std::string& title, const std::string& message);

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run(std::promise<void>& added);
  bool add(HWND window);
  void remove(HWND window);
  void show_menu(HWND window);
  void show_pending_balloon(HWND window);
  void post(UINT message);

  TrayIconContent content_;
  std::function<void()> click_;
  std::function<void()> double_click_;
  std::atomic<bool> visible_{true};
  std::mutex mutex_;
  HWND window_ = nullptr;  // guarded by mutex_; made and destroyed by the tray thread
  bool stopped_ = false;   // guarded by mutex_
  std::string balloon_title_;    // guarded by mutex_
  std::string balloon_message_;  // guarded by mutex_
  std::atomic<bool> in_tray_{false};  // written by the tray thread
  // A request to show the icon is on its way to the tray thread: a balloon posted behind it
  // finds the icon in the tray.
  std::atomic<bool> showing_{false};
  // Tray thread only.
  HICON icon_ = nullptr;
  UINT taskbar_created_ = 0;
  std::thread thread_;
};

}  // namespace lumastra::platform
