#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/fallback_window.hpp"
#include "capture/capture_flows.hpp"
#include "context/app_context.hpp"
#include "feedback/feedback.hpp"
#include "platform/facilities.hpp"
#include "settings/auto_start.hpp"
#include "settings/settings_dialog.hpp"
#include "settings/start_mode.hpp"
#include "tray/tray_flows.hpp"
#include "ui/main_window.hpp"
#include "ui/result_window.hpp"
#include "upload/upload_flows.hpp"

namespace lumastra {

// Where a run of the program keeps its uploads, how long an exchange may stand still, and the
// delays that sequence it.
struct AppOptions {
  // Beside the executable unless given.
  std::optional<std::filesystem::path> upload_dir;
  UploadOptions upload;
  Delays delays;
  // The command line, its start path first.
  std::vector<std::string> arguments;
};

// The application: owns the shared context and every subsystem. Each operation lives on the
// subsystem that does the work; callers reach it there. Constructing performs the start-up
// (the windows, the tray icon, the facilities); run() serves the event loop.
class ModernImageUploader {
 public:
  explicit ModernImageUploader(platform::Facilities facilities, AppOptions options = {});
  ~ModernImageUploader();
  ModernImageUploader(const ModernImageUploader&) = delete;
  ModernImageUploader& operator=(const ModernImageUploader&) = delete;

  // Serves the event loop until it ends; after a failed start-up, what the start-up left (the
  // main window as far as it was built, or the fallback window).
  void run();
  // The guarded loop: without a main window, or when the loop fails, the fallback window.
  void safe_mainloop();
  [[noreturn]] void safe_quit_app();

  Feedback& feedback() { return feedback_; }
  ResultWindows& results() { return results_; }
  UploadFlows& uploads() { return uploads_; }
  CaptureFlows& captures() { return captures_; }
  MainWindow& main_window() { return main_window_; }
  const MainWindow& main_window() const { return main_window_; }
  FallbackWindow& fallback() { return fallback_; }
  SettingsDialog& settings() { return settings_; }
  TrayFlows& tray() { return tray_; }

  UploadHistory& upload_history() { return context_.upload_history; }
  // Uploads started whose last steps have not run yet.
  std::size_t uploads_under_way() const { return context_.upload_runs.under_way(); }
  const tk::Interp& root() const { return context_.root; }
  const tk::Interp& fallback_window() const { return context_.fallback_window; }
  const std::filesystem::path& upload_dir() const { return context_.upload_dir; }
  Config config() const { return context_.config.snapshot(); }

 private:
  void start_up();
  void load_configuration();
  void recover_from_start_up_failure();
  void end_loops_on_ui_thread();

  // Declared so that the subsystems go before the context they use.
  AppContext context_;
  Feedback feedback_{context_};
  ResultWindows results_{context_, feedback_};
  UploadProgress upload_progress_{context_};
  UploadFlows uploads_{context_, feedback_, results_, upload_progress_};
  CaptureFlows captures_{context_, feedback_, results_, upload_progress_};
  MainWindow main_window_;
  FallbackWindow fallback_{context_, main_window_, [this] { safe_quit_app(); }};
  AutoStart auto_start_{context_, feedback_};
  SettingsDialog settings_{context_, feedback_, auto_start_};
  StartMode start_mode_;
  // Last, so that its icon leaves the tray and calls nothing more before the rest goes.
  TrayFlows tray_;
  bool auto_startup_ = false;
  bool start_up_failed_ = false;
};

}  // namespace lumastra
