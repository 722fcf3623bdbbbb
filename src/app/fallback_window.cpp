#include "app/fallback_window.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "app/centred_geometry.hpp"
#include "app/wait_loop.hpp"
#include "log/log.hpp"
#include "tk/interp.hpp"
#include "tk/loop.hpp"

namespace lumastra {

using namespace tk::literals;
namespace {

constexpr const char* kInformation[] = {
    "📋 Hata Bilgileri:\n",
    "• Ana pencere oluşturulamadı\n",
    "• Fallback modunda çalışıyor\n",
    "• Print Screen tuşu çalışmayabilir\n",
    "• Resim yükleme özelliği sınırlı\n\n",
    "💡 Çözüm:\n",
    "• 'Ana Pencereyi Yeniden Dene' butonuna tıklayın\n",
    "• Veya uygulamayı yeniden başlatın\n",
};

constexpr tk::Pixels kWidth{500};
constexpr tk::Pixels kHeight{400};
constexpr tk::Pixels kContentPadding{20};
constexpr tk::Pixels kButtonPadding{20};
// Between the parts, top to bottom: with 20 pixels each the information text lost its last
// three lines to the window's 400 pixels.
constexpr tk::Pixels kGap{10};

tk::Options button_options(const char* text, const char* background, tk::Callback command) {
  return {{"-text", text},
          {"-font", {"Segoe UI", 10, "bold"}},
          {"-bg", background},
          {"-fg", "white"},
          {"-relief", "flat"},
          {"-bd", 0},
          {"-padx", kButtonPadding},
          {"-pady", 10_px},
          {"-command", std::move(command)}};
}

// With wide faces the row of buttons is wider than the window, and the packer would cut the
// last one off: the buttons then give up just enough of their side padding to stay whole.
void fit_button_row(const tk::Widget& row, const std::vector<tk::Widget>& buttons) {
  row.update_idletasks();
  const int excess = row.winfo_int("reqwidth") - (tk::scaled(kWidth) - 2 * tk::scaled(kContentPadding));
  if (excess <= 0) return;
  const int sides = 2 * static_cast<int>(buttons.size());
  const int padding = std::max(0, tk::scaled(kButtonPadding) - (excess + sides - 1) / sides);
  for (const tk::Widget& button : buttons) button.configure({{"-padx", padding}});
}

void fill_information(const tk::Widget& info) {
  for (const char* piece : kInformation) info.append_text(piece);
  info.configure({{"-state", "disabled"}});
}

}  // namespace

void FallbackWindow::create_fallback_window() {
  context_.ui.assert_current();
  try {
    log_line("Fallback window oluşturuluyor...");
    if (context_.fallback_window.alive()) {
      log_line("Fallback window zaten mevcut");
      return;
    }
    // Stored before anything else is done with it, so that quit reaches it even half-built.
    context_.fallback_window = tk::Interp::create();
    const tk::Widget window = context_.fallback_window.root();
    window.title("Lumastra - Fallback");
    window.geometry(kWidth, kHeight);
    window.configure({{"-bg", "#ffffff"}});
    // Only one fallback window exists at a time: the close request is always the current one's.
    window.protocol("WM_DELETE_WINDOW",
                    [this] { on_fallback_close(context_.fallback_window.root()); });
    set_centred_geometry(window, kWidth, kHeight);
    build_content(window);
    log_line("Fallback window başarıyla oluşturuldu");
    tk::run_loop();
  } catch (const std::exception& e) {
    log_line(std::string("Fallback window da oluşturulamadı: ") + e.what());
    log_report(e, "fallback window");
    log_line("Uygulama kritik hata durumunda bekliyor...");
    wait_forever("Bekleniyor...");
  }
}

void FallbackWindow::build_content(const tk::Widget& window) {
  const tk::Widget content =
      window.frame("content", {{"-bg", "#ffffff"}, {"-padx", kContentPadding}, {"-pady", kContentPadding}})
          .pack({{"-fill", "both"}, {"-expand", true}});
  content.label("title", {{"-text", "🖼️ Lumastra"}, {"-font", {"Segoe UI", 18, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#1565c0"}})
      .pack({{"-pady", kGap}});
  content
      .label("message", {{"-text", "Ana pencere yüklenemedi.\nFallback modunda çalışıyor."},
                         {"-font", {"Segoe UI", 12}}, {"-bg", "#ffffff"}, {"-fg", "#6c757d"}})
      .pack({{"-pady", kGap}});

  const tk::Widget buttons = content.frame("buttons", {{"-bg", "#ffffff"}}).pack({{"-pady", kGap}});
  const tk::Widget retry =
      buttons.button("retry", button_options("🔄 Ana Pencereyi Yeniden Dene", "#0078d4", [this] { retry_main_window(); }))
          .pack({{"-side", "left"}, {"-padx", {0_px, 10_px}}});
  const tk::Widget settings =
      buttons.button("settings", button_options("⚙️ Ayarlar", "#28a745", [this] { show_fallback_settings(); }))
          .pack({{"-side", "left"}, {"-padx", {0_px, 10_px}}});
  const tk::Widget quit =
      buttons.button("quit", button_options("❌ Çıkış", "#dc3545", [this] { quit_(); })).pack({{"-side", "left"}});
  fit_button_row(buttons, {retry, settings, quit});

  const tk::Widget info =
      content
          .text("info", {{"-font", {"Segoe UI", 9}}, {"-bg", "#f8f9fa"}, {"-fg", "#495057"}, {"-height", 8}, {"-wrap", "word"}})
          .pack({{"-fill", "both"}, {"-expand", true}, {"-pady", {kGap, 0_px}}});
  fill_information(info);
}

}  // namespace lumastra
