#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/fallback_window.hpp"
#include "capture/capture_flows.hpp"
#include "context/app_context.hpp"
#include "feedback/feedback.hpp"
#include "platform/facilities.hpp"
#include "settings/auto_start.hpp"
#include "settings/settings_dialog.hpp"
#include "settings/start_mode.hpp"
#include "tk/placement.hpp"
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

// The application: owns the shared context and every subsystem, and answers for each of the
// program's operations. The constructor performs the start-up and runs the event loop; it
// returns only when that loop has ended.
class ModernImageUploader {
 public:
  explicit ModernImageUploader(platform::Facilities facilities, AppOptions options = {});
  ~ModernImageUploader();
  ModernImageUploader(const ModernImageUploader&) = delete;
  ModernImageUploader& operator=(const ModernImageUploader&) = delete;

  // Start-up and shutdown.
  void ensure_upload_directory();
  void safe_mainloop();
  [[noreturn]] void safe_quit_app();

  // Fallback window and recovery.
  void create_fallback_window() { fallback_.create_fallback_window(); }
  void on_fallback_close(const tk::Widget& window) { fallback_.on_fallback_close(window); }
  void retry_main_window() { fallback_.retry_main_window(); }
  void show_fallback_settings() { fallback_.show_fallback_settings(); }

  // Main window.
  void create_main_window() { main_window_.create_main_window(); }
  void show_main_window() { main_window_.show_main_window(); }
  void hide_window() { main_window_.hide_window(); }
  void on_closing() { main_window_.on_closing(); }

  // File drop.
  void setup_drag_drop() { main_window_.file_drop().setup_drag_drop(); }
  void setup_windows_drag_drop() { main_window_.file_drop().setup_windows_drag_drop(); }
  void setup_simple_drag_drop() { main_window_.file_drop().setup_simple_drag_drop(); }
  void setup_clipboard_monitoring() { main_window_.file_drop().setup_clipboard_monitoring(); }
  void handle_drag_enter() { main_window_.file_drop().handle_drag_enter(); }
  void handle_drag_leave() { main_window_.file_drop().handle_drag_leave(); }
  void handle_drop(const DropEvent& event) { main_window_.file_drop().handle_drop(event); }

  // Feedback.
  void copy_to_clipboard(const std::string& text) { feedback_.copy_to_clipboard(text); }
  void show_notification(const std::string& title, const std::string& message) {
    feedback_.show_notification(title, message);
  }

  // Uploads.
  UploadOutcome http_upload_file(const std::filesystem::path& file_path, const std::string& filename) {
    return uploads_.http_upload_file(file_path, filename);
  }
  void browse_and_upload() { uploads_.browse_and_upload(); }
  void upload_image(const std::filesystem::path& file_path) { uploads_.upload_image(file_path); }
  void show_upload_result(const std::string& filename, const std::string& link,
                          const std::filesystem::path& file_path) {
    results_.show_upload_result(filename, link, file_path);
  }
  void center_window_on_screen(const tk::Widget& window) { tk::center_window_on_screen(window); }
  void bulk_upload() { uploads_.bulk_upload(); }
  void upload_multiple_images(const std::vector<std::filesystem::path>& file_paths) {
    uploads_.upload_multiple_images(file_paths);
  }
  UploadedFile upload_single_image(const std::filesystem::path& file_path) {
    return uploads_.upload_single_image(file_path);
  }
  void show_bulk_upload_results(const std::vector<std::string>& links, std::size_t count) {
    results_.show_bulk_upload_results(links, count);
  }

  // Screen capture.
  void setup_print_screen_listener() { captures_.setup_print_screen_listener(); }
  void safe_auto_screenshot() { captures_.safe_auto_screenshot(); }
  void auto_screenshot() { captures_.auto_screenshot(); }
  void show_screenshot_result(const image::Rgba& screenshot, const std::string& link,
                              const std::string& filename) {
    captures_.show_screenshot_result(screenshot, link, filename);
  }
  void safe_take_screenshot() { captures_.safe_take_screenshot(); }
  void take_screenshot() { captures_.take_screenshot(); }

  // Settings and auto-start.
  void show_settings() { settings_.show_settings(); }
  void save_settings(bool auto_copy, bool auto_startup, const tk::Widget& window) {
    settings_.save_settings(auto_copy, auto_startup, window);
  }
  void apply_startup_setting(bool auto_startup) { auto_start_.apply_startup_setting(auto_startup); }
  bool is_windows_startup() const { return start_mode_.is_windows_startup(); }
  // Tray icon.
  void safe_create_tray_icon() { tray_.safe_create_tray_icon(); }
  void _create_tray_icon_worker() { tray_._create_tray_icon_worker(); }
  image::Rgba create_default_icon() { return tray_.create_default_icon(); }
  void safe_show_main_window() { tray_.safe_show_main_window(); }
  void safe_browse_and_upload() { tray_.safe_browse_and_upload(); }
  void safe_bulk_upload() { tray_.safe_bulk_upload(); }
  void safe_show_recent_uploads() { tray_.safe_show_recent_uploads(); }
  void safe_show_settings() { tray_.safe_show_settings(); }
  void show_recent_uploads() { tray_.show_recent_uploads(); }
  UploadHistory& upload_history() { return context_.upload_history; }

  // Uploads started whose last steps have not run yet.
  std::size_t uploads_under_way() const { return context_.upload_runs.under_way(); }
  const tk::Interp& root() const { return context_.root; }
  const tk::Interp& fallback_window() const { return context_.fallback_window; }
  const std::filesystem::path& upload_dir() const { return context_.upload_dir; }
  Config config() const { return context_.config.snapshot(); }
  const MainWindow& main_window() const { return main_window_; }

 private:
  void start_up();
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
};

}  // namespace lumastra
