#pragma once

#include <functional>
#include <future>
#include <thread>

#include "base/rgba.hpp"
#include "context/app_context.hpp"

namespace lumastra {

// What the tray menu runs that belongs to other subsystems. The targets run on the UI thread;
// `safe_take_screenshot` and `safe_quit_app` are called on the tray thread as they are.
struct TrayCommands {
  std::function<void()> show_main_window;
  std::function<void()> browse_and_upload;
  std::function<void()> bulk_upload;
  std::function<void()> open_recent_uploads;
  std::function<void()> show_settings;
  std::function<void()> safe_take_screenshot;
  std::function<void()> safe_quit_app;
};

// The tray icon and its menu: built on a worker thread at start-up, its commands handed over
// from the tray thread to the UI thread.
class TrayFlows {
 public:
  TrayFlows(AppContext& context, TrayCommands commands);
  // Waits for a worker still building the icon, then takes the icon off every tray.
  ~TrayFlows();
  TrayFlows(const TrayFlows&) = delete;
  TrayFlows& operator=(const TrayFlows&) = delete;

  void safe_create_tray_icon();
  // Takes the icon off every tray, for quit: a worker that has ended is joined, one still at
  // work is left to the process's end.
  void stop_tray_icon();
  void _create_tray_icon_worker();
  image::Rgba create_default_icon();

  void safe_show_main_window();
  void safe_browse_and_upload();
  void safe_bulk_upload();
  void safe_show_recent_uploads();
  void safe_show_settings();
  // The targets of "📤 Tek Resim Yükle" and "📋 Son Yüklemeler": the main window first, then
  // the file dialog or the recent uploads window.
  void show_and_browse();
  void show_recent_uploads();

 private:
  void hand_over(const std::function<void()>& target, const char* failure_prefix);

  AppContext& context_;
  TrayCommands commands_;
  std::shared_ptr<platform::Tray> facility_;
  std::thread worker_;
  std::shared_future<void> worker_ended_;
};

}  // namespace lumastra
