#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "config/config_store.hpp"
#include "context/delays.hpp"
#include "context/ui_thread.hpp"
#include "context/upload_options.hpp"
#include "context/upload_runs.hpp"
#include "history/upload_history.hpp"
#include "platform/facilities.hpp"
#include "tk/interp.hpp"

namespace lumastra {

// What the UI thread last saw of the main window, for the other threads.
struct MainWindowState {
  std::atomic<bool> alive{false};
  std::atomic<bool> viewable{false};
};

// What the application's subsystems share, made once by the application object.
struct AppContext {
  AppContext(platform::Facilities facilities_in, std::filesystem::path upload_dir_in,
             UploadOptions upload_options_in, Delays delays_in = {});
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  bool main_window_exists() const { return root.alive(); }
  // The main window when it lives, else any other root window of the process. Throws when
  // there is none.
  tk::Interp any_live_window() const;
  // Stops the facilities, those whose threads use the others first.
  void stop_facilities();

  const Delays delays;
  UiThread ui;
  platform::Facilities facilities;
  ConfigStore config;
  const std::filesystem::path upload_dir;
  const UploadOptions upload_options;
  UploadHistory upload_history;
  tk::Interp root;
  tk::Interp fallback_window;
  // Empty until the tray worker has made the icon; written once.
  std::atomic<std::shared_ptr<platform::TrayIcon>> tray_icon;
  // Whether a tray took the icon when it was put up: the tray can then bring a hidden main
  // window back.
  std::atomic<bool> tray_shown{false};
  MainWindowState main_window;
  // Last: its threads use the rest.
  UploadRuns upload_runs{ui};
};

}  // namespace lumastra
