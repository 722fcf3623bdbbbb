#include <chrono>
#include <string>

#include "app/modern_image_uploader.hpp"
#include "app/upload_directory.hpp"
#include "log/log.hpp"
#include "platform/process.hpp"
#include "settings/start_mode.hpp"
#include "tk/loop.hpp"

namespace lumastra {

namespace {

std::filesystem::path upload_dir_of(const AppOptions& options) {
  return options.upload_dir ? *options.upload_dir : platform::executable_path().parent_path() / "uploads";
}

}  // namespace

ModernImageUploader::ModernImageUploader(platform::Facilities facilities, AppOptions options)
    : context_(std::move(facilities), upload_dir_of(options), options.upload),
      main_window_(context_, {[this] { uploads_.browse_and_upload(); }, [this] { uploads_.bulk_upload(); }, {}}) {
  try {
    start_up();
  } catch (const std::exception& e) {
    log_line(std::string("Uygulama başlatma hatası: ") + e.what());
    log_report(e, "start-up");
    recover_from_start_up_failure();
  }
}

// The steps that the failure skipped (the hotkey among them) stay undone.
void ModernImageUploader::recover_from_start_up_failure() {
  if (!context_.main_window_exists()) {
    create_fallback_window();
    return;
  }
  try {
    context_.root.root().deiconify();
    tk::run_loop();
  } catch (const std::exception& e) {
    log_report(e, "main window after a start-up failure");
    create_fallback_window();
  }
}

ModernImageUploader::~ModernImageUploader() { context_.stop_facilities(); }

void ModernImageUploader::start_up() {
  context_.root = {};
  ensure_upload_directory();
  context_.config.change([](Config& record) { record = load_config(); });
  auto_startup_ = read_flag(context_.config.snapshot(), "auto_startup", false);
  const bool at_login = started_at_login();
  create_main_window();
  if (auto_startup_ && at_login) {
    log_line("🚀 Windows açılışında tray modunda başlatılıyor...");
    context_.root.root().withdraw();
  } else {
    log_line("🖥️ Manuel açılış - Ana pencere gösteriliyor...");
    context_.root.root().deiconify();
  }
  context_.ui.after(std::chrono::milliseconds(1000), [this] { setup_print_screen_listener(); });
  safe_mainloop();
}

void ModernImageUploader::ensure_upload_directory() { lumastra::ensure_upload_directory(context_.upload_dir); }

void ModernImageUploader::safe_mainloop() {
  try {
    if (context_.main_window_exists()) {
      tk::run_loop();
      return;
    }
    log_line("Ana pencere bulunamadı, fallback window oluşturuluyor...");
    create_fallback_window();
  } catch (const std::exception& e) {
    log_line(std::string("Mainloop hatası: ") + e.what());
    log_report(e, "event loop");
    create_fallback_window();
  }
}

}  // namespace lumastra
