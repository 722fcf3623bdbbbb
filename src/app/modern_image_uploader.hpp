#pragma once

#include <filesystem>
#include <thread>

#include "config/config.hpp"
#include "platform/facilities.hpp"
#include "tk/interp.hpp"
#include "tk/widget.hpp"

namespace lumastra {

// The application: owns the whole state, and every operation of the program is one of its
// operations. The constructor performs the start-up and runs the event loop; it returns only
// when that loop has ended.
class ModernImageUploader {
 public:
  explicit ModernImageUploader(platform::Facilities facilities);
  ModernImageUploader(const ModernImageUploader&) = delete;
  ModernImageUploader& operator=(const ModernImageUploader&) = delete;

  // Start-up and shutdown.
  void ensure_upload_directory();
  void safe_mainloop();
  [[noreturn]] void safe_quit_app();

  // Main window.
  void create_main_window();
  void center_window();
  void show_main_window();
  void hide_window();
  void on_closing();

  tk::Interp root;
  std::filesystem::path upload_dir;
  Config config;
  bool auto_startup = false;
  tk::Interp fallback_window;

 private:
  void start_up();
  bool main_window_exists() const;
  void end_loops_on_ui_thread();

  platform::Facilities facilities_;
  std::thread::id ui_thread_;
};

}  // namespace lumastra
