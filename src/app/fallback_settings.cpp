#include <string>

#include "app/centred_geometry.hpp"
#include "app/fallback_window.hpp"
#include "log/log.hpp"

namespace lumastra {

using namespace tk::literals;

// A window of its own at each press; it only says that the settings are limited.
void FallbackWindow::show_fallback_settings() {
  try {
    const tk::Widget settings = context_.fallback_window.root().toplevel("", {{"-bg", "#ffffff"}});
    settings.title("⚙️ Basit Ayarlar");
    settings.geometry(400_px, 300_px);
    set_centred_geometry(settings, 400_px, 300_px);
    settings.label("title", {{"-text", "⚙️ Basit Ayarlar"}, {"-font", {"Segoe UI", 16, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#212529"}})
        .pack({{"-pady", 20_px}});
    settings
        .label("message", {{"-text", "Ana pencere yüklenemediği için\nayarlar sınırlı."},
                           {"-font", {"Segoe UI", 12}}, {"-bg", "#ffffff"}, {"-fg", "#6c757d"}})
        .pack({{"-pady", 20_px}});
    // The command names its own window only: each "Kapat" closes the window it stands in.
    settings
        .button("close", {{"-text", "Kapat"}, {"-font", {"Segoe UI", 10, "bold"}}, {"-bg", "#0078d4"}, {"-fg", "white"},
                          {"-relief", "flat"}, {"-bd", 0}, {"-padx", 20_px}, {"-pady", 10_px},
                          {"-command", {"destroy", settings}}})
        .pack({{"-pady", 20_px}});
  } catch (const std::exception& e) {
    log_line(std::string("Fallback settings hatası: ") + e.what());
  }
}

}  // namespace lumastra
