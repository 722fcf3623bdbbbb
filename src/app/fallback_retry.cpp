#include <string>

#include "app/fallback_window.hpp"
#include "log/log.hpp"

namespace lumastra {

void FallbackWindow::on_fallback_close(const tk::Widget& window) {
  try {
    log_line("Fallback window kapatılmaya çalışılıyor...");
    window.withdraw();
    retry_main_window();
  } catch (const std::exception& e) {
    log_line(std::string("Fallback close hatası: ") + e.what());
  }
}

void FallbackWindow::retry_main_window() {
  try {
    log_line("Ana pencere yeniden oluşturulmaya çalışılıyor...");
    if (!context_.fallback_window.empty()) {
      try {
        context_.fallback_window.root().destroy();
      } catch (const std::exception&) {
        // A window that will not go stays behind; the retry goes on without it.
      }
      context_.fallback_window = {};
    }
    // A main window that exists, hidden or half-built, is shown as it is, not built again.
    if (!context_.main_window_exists()) main_window_.create_main_window();
    if (context_.main_window_exists()) {
      main_window_.show_main_window();
      log_line("Ana pencere başarıyla yeniden oluşturuldu!");
      return;
    }
    log_line("Ana pencere yeniden oluşturulamadı, fallback window'a dönülüyor...");
    create_fallback_window();
  } catch (const std::exception& e) {
    log_line(std::string("Ana pencere yeniden oluşturma hatası: ") + e.what());
    create_fallback_window();
  }
}

}  // namespace lumastra
