#pragma once

#include <windows.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "platform/tray.hpp"

namespace lumastra::platform {

// The notification area of the Windows taskbar (Shell_NotifyIconW).
class ShellTray final : public Tray {
 public:
  std::shared_ptr<TrayIcon> create_icon(TrayIconContent content) override;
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

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run(std::promise<void>& added);
  bool add(HWND window);
  void remove(HWND window);
  void show_menu(HWND window);
  void post(UINT message);

  TrayIconContent content_;
  std::function<void()> click_;
  std::function<void()> double_click_;
  std::atomic<bool> visible_{true};
  std::mutex mutex_;
  HWND window_ = nullptr;  // guarded by mutex_; made and destroyed by the tray thread
  bool stopped_ = false;   // guarded by mutex_
  // Tray thread only.
  HICON icon_ = nullptr;
  bool in_tray_ = false;
  UINT taskbar_created_ = 0;
  std::thread thread_;
};

}  // namespace lumastra::platform
