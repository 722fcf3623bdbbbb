#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/tray/tray.hpp"
#include "sync/mutex.hpp"

namespace lumastra::platform {

// The notification area of the Windows taskbar (Shell_NotifyIconW).
class ShellTrayIcon;
class ShellTray final : public Tray {
 public:
  std::shared_ptr<TrayIcon> create_icon(TrayIconContent content) override;
  // The icon made last, while it lives.
  std::shared_ptr<ShellTrayIcon> current_icon();

 private:
  sync::Mutex mutex_;
  std::weak_ptr<ShellTrayIcon> current_ GUARDED_BY(mutex_);
};

// The icon's hidden window on the tray thread, which receives the icon's mouse messages and the
// taskbar's "TaskbarCreated" broadcast (Explorer restarted: the icon is added again). The menu
// is a popup menu tracked on that thread. The thread holds it for as long as it runs, so an
// icon dropped by one of its own actions leaves the window whole until the thread has ended.
class ShellTrayWindow {
 public:
  explicit ShellTrayWindow(TrayIconContent content) : content_(std::move(content)) {}

  // Before the run.
  void set_click_handlers(std::function<void()> click, std::function<void()> double_click);
  // The tray thread's body. The promise is answered once: the icon is in the tray, or why not.
  void run(std::promise<void>& added);
  void set_visible(bool visible);
  // Asks the tray thread to take the icon away and end; false when asked before.
  bool stop();
  bool show_balloon(const std::string& title, const std::string& message);

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool add(HWND window);
  void remove(HWND window);
  void show_menu(HWND window);
  void show_pending_balloon(HWND window);
  void post(UINT message);
  bool on_tray_thread() const { return std::this_thread::get_id() == tray_thread_; }

  const TrayIconContent content_;
  std::function<void()> click_;
  std::function<void()> double_click_;
  std::atomic<bool> visible_{true};
  sync::Mutex mutex_;
  // Made and destroyed by the tray thread.
  HWND window_ GUARDED_BY(mutex_) = nullptr;
  bool stopped_ GUARDED_BY(mutex_) = false;
  std::string balloon_title_ GUARDED_BY(mutex_);
  std::string balloon_message_ GUARDED_BY(mutex_);
  std::atomic<bool> in_tray_{false};  // written by the tray thread
  // A request to show the icon is on its way to the tray thread: a balloon posted behind it
  // finds the icon in the tray.
  std::atomic<bool> showing_{false};
  // Tray thread only, checked with on_tray_thread.
  std::thread::id tray_thread_;
  HICON icon_ = nullptr;
  UINT taskbar_created_ = 0;
};

class ShellTrayIcon final : public TrayIcon {
 public:
  explicit ShellTrayIcon(TrayIconContent content)
      : window_(std::make_shared<ShellTrayWindow>(std::move(content))) {}
  // On the tray thread (an action dropping the icon) the thread is only detached: it holds
  // the window until it has ended.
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
  const std::shared_ptr<ShellTrayWindow> window_;
  std::thread thread_;
};

}  // namespace lumastra::platform
