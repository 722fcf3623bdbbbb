#include <chrono>
#include <stdexcept>

#include "app/modern_image_uploader.hpp"
#include "app/upload_directory.hpp"
#include "log/log.hpp"
#include "platform/process.hpp"
#include "settings/start_mode.hpp"
#include "tk/loop.hpp"

namespace lumastra {

ModernImageUploader::ModernImageUploader(platform::Facilities facilities)
    : facilities_(std::move(facilities)), ui_thread_(std::this_thread::get_id()) {
  try {
    start_up();
  } catch (const std::exception& e) {
    log_line(std::string("Uygulama başlatma hatası: ") + e.what());
    log_report(e, "start-up");
    // Without a main window built before the failure there is nothing to serve here.
    if (!main_window_exists()) throw;
    root.root().deiconify();
    tk::run_loop();
  }
}

ModernImageUploader::~ModernImageUploader() { facilities_ = {}; }

void ModernImageUploader::start_up() {
  root = {};
  upload_dir = platform::executable_path().parent_path() / "uploads";
  ensure_upload_directory();
  config = load_config();
  auto_startup = read_flag(config, "auto_startup", false);
  const bool at_login = started_at_login();
  create_main_window();
  if (auto_startup && at_login) {
    log_line("🚀 Windows açılışında tray modunda başlatılıyor...");
    root.root().withdraw();
  } else {
    log_line("🖥️ Manuel açılış - Ana pencere gösteriliyor...");
    root.root().deiconify();
  }
  tk::after(std::chrono::milliseconds(1000), while_alive([this] {
    setup_print_screen_listener();
    // A later start of the program shows this one's main window.
    if (facilities_.single_instance) {
      facilities_.single_instance->serve(
          [this] { tk::post(while_alive([this] { show_main_window(); })); });
    }
  }));
  safe_mainloop();
}

std::function<void()> ModernImageUploader::while_alive(std::function<void()> task) const {
  return [alive = std::weak_ptr<const int>(lifetime_), task = std::move(task)] {
    if (!alive.expired()) task();
  };
}

void ModernImageUploader::ensure_upload_directory() { lumastra::ensure_upload_directory(upload_dir); }

bool ModernImageUploader::main_window_exists() const { return root.alive(); }

void ModernImageUploader::safe_mainloop() {
  if (!main_window_exists()) {
    log_line("Ana pencere bulunamadı, fallback window oluşturuluyor...");
    throw std::runtime_error("no window to run: the main window does not exist");
  }
  try {
    tk::run_loop();
  } catch (const std::exception& e) {
    log_line(std::string("Mainloop hatası: ") + e.what());
    log_report(e, "event loop");
    throw;
  }
}

}  // namespace lumastra
