#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/config.hpp"
#include "image/rgba.hpp"
#include "platform/facilities.hpp"
#include "tk/interp.hpp"
#include "tk/widget.hpp"
#include "upload/http_upload.hpp"
#include "upload/result_window.hpp"

namespace lumastra {

// A file over the configured size limit; what() is the text the user sees.
class FileTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The application: owns the whole state, and every operation of the program is one of its
// operations. The constructor performs the start-up and runs the event loop; it returns only
// when that loop has ended.
class ModernImageUploader {
 public:
  explicit ModernImageUploader(platform::Facilities facilities);
  // The facilities' threads call into the object: they stop before its state goes.
  ~ModernImageUploader();
  ModernImageUploader(const ModernImageUploader&) = delete;
  ModernImageUploader& operator=(const ModernImageUploader&) = delete;

  // Start-up and shutdown.
  void ensure_upload_directory();
  void safe_mainloop();
  [[noreturn]] void safe_quit_app();

  // Main window.
  void create_main_window();
  void center_window();
  void create_modern_ui();
  void create_header(const tk::Widget& parent);
  void create_toolbar(const tk::Widget& parent);
  void create_drop_area(const tk::Widget& parent);
  void create_footer(const tk::Widget& parent);
  void show_main_window();
  void hide_window();
  void on_closing();

  // Feedback.
  void copy_to_clipboard(const std::string& text);
  void show_notification(const std::string& title, const std::string& message);

  // Uploads.
  UploadOutcome http_upload_file(const std::filesystem::path& file_path, const std::string& filename);
  void browse_and_upload();
  void upload_image(const std::filesystem::path& file_path);
  void show_upload_result(const std::string& filename, const std::string& link,
                          const std::filesystem::path& file_path);
  void center_window_on_screen(const tk::Widget& window);
  void bulk_upload();
  void upload_multiple_images(const std::vector<std::filesystem::path>& file_paths);
  std::pair<std::string, std::string> upload_single_image(const std::filesystem::path& file_path);
  void show_bulk_upload_results(const std::vector<std::string>& links, std::size_t count);

  // Screen capture.
  void setup_print_screen_listener();
  void safe_auto_screenshot();
  void auto_screenshot();
  void show_screenshot_result(const image::Rgba& screenshot, const std::string& link,
                              const std::string& filename);
  void safe_take_screenshot();
  void take_screenshot();

  tk::Interp root;
  std::filesystem::path upload_dir;
  Config config;
  bool auto_startup = false;
  tk::Interp fallback_window;
  tk::Widget drop_frame;
  tk::Widget inner_frame;
  tk::Widget drop_label;
  // Time-outs of the upload request; tests shorten them.
  UploadOptions upload_options;

 private:
  void start_up();
  bool main_window_exists() const;
  void end_loops_on_ui_thread();
  void set_window_icon();
  void check_size(const std::filesystem::path& file_path) const;
  std::string link_for(const std::string& server_filename) const;
  std::filesystem::path keep_local_copy(const std::filesystem::path& file_path,
                                        const std::string& server_filename) const;
  tk::Widget new_result_window(bool only_beside_a_shown_main_window);
  void build_result_window(const ResultWindowKind& kind, const std::string& filename,
                           const std::string& link, const std::function<image::Rgba()>& make_preview);
  void present(const tk::Widget& window);
  void open_link(const std::string& link);
  tk::Interp any_live_window() const;

  void copy_quietly(const std::string& text);
  void show_error_box(const std::string& text);
  void queue_on_ui_thread(std::function<void()> task);
  // A task that the event loop may run after this object is gone does nothing then.
  std::function<void()> while_alive(std::function<void()> task) const;
  // The record as it stands, for threads other than the UI thread, which alone changes it.
  Config config_snapshot() const;
  void track_main_window_state();

  platform::Facilities facilities_;
  std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
  mutable std::mutex config_mutex_;
  // What the UI thread last saw of the main window, for the hotkey thread.
  std::atomic<bool> main_window_alive_{false};
  std::atomic<bool> main_window_viewable_{false};
  std::thread::id ui_thread_;
};

}  // namespace lumastra
