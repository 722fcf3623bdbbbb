#include "app/modern_image_uploader.hpp"
#include "base/process.hpp"
#include "log/log.hpp"
#include "tk/loop.hpp"

namespace lumastra {

// One event loop serves the main and the fallback window alike, so one request ends it.
void ModernImageUploader::end_loops_on_ui_thread() {
  try {
    if (!context_.root.empty() || !context_.fallback_window.empty()) tk::request_end();
  } catch (...) {
  }
}

void ModernImageUploader::safe_quit_app() {
  try {
    log_line("Uygulama güvenli şekilde kapatılıyor...");
    try {
      tray_.stop_tray_icon();
    } catch (...) {
    }
    if (context_.ui.is_current()) {
      end_loops_on_ui_thread();
    } else {
      // Windows belong to the UI thread; the process ends without waiting for it.
      context_.ui.post([this] { end_loops_on_ui_thread(); });
    }
    log_line("Uygulama kapatıldı");
  } catch (const std::exception& e) {
    log_line(std::string("Güvenli kapatma hatası: ") + e.what());
  }
  platform::end_process(0);
}

}  // namespace lumastra
