#include "settings/settings_content.hpp"

#include <string>

#include "platform/autostart/login_start.hpp"

namespace lumastra {

using namespace tk::literals;
namespace {

tk::Widget separator(const tk::Widget& parent, const char* name) {
  return parent.frame(name, {{"-bg", "#dee2e6"}, {"-height", 1_px}}).pack({{"-fill", "x"}, {"-pady", 10_px}});
}

// Tk fills a check box's indicator with its select colour in both states and draws the check
// in the text colour: a blue indicator reads as ticked when it is not. Both boxes' indicators
// are white, so each shows its check, or none.
void add_copy_choice(const tk::Widget& settings_frame, const tk::Variable& copy_var) {
  const tk::Widget copy_frame =
      settings_frame.frame("copy_frame", {{"-bg", "#ffffff"}}).pack({{"-fill", "x"}, {"-pady", 10_px}});
  copy_frame
      .checkbutton("copy_check", {{"-text", "Yükleme sonrası linki otomatik kopyala"}, {"-font", {"Segoe UI", 10, "bold"}},
                                  {"-bg", "#ffffff"}, {"-fg", "#212529"}, {"-selectcolor", "#ffffff"}, {"-variable", copy_var}})
      .pack({{"-anchor", "w"}});
  copy_frame
      .label("copy_info", {{"-text", "   Resim yüklendikten sonra link otomatik olarak panoya kopyalanır"},
                           {"-font", {"Segoe UI", 8}}, {"-bg", "#ffffff"}, {"-fg", "#6c757d"}})
      .pack({{"-anchor", "w"}, {"-padx", {20_px, 0_px}}});
}

void add_startup_choice(const tk::Widget& settings_frame, const tk::Variable& startup_var) {
  const tk::Widget startup_frame =
      settings_frame.frame("startup_frame", {{"-bg", "#f8f9fa"}, {"-relief", "solid"}, {"-bd", 1_px}})
          .pack({{"-fill", "x"}, {"-pady", 10_px}, {"-padx", 5_px}});
  startup_frame
      .checkbutton("startup_check", {{"-text", "🚀 Sistem açılışında otomatik başlat"}, {"-font", {"Segoe UI", 11, "bold"}},
                                     {"-bg", "#f8f9fa"}, {"-fg", "#0078d4"}, {"-selectcolor", "#ffffff"}, {"-variable", startup_var}})
      .pack({{"-anchor", "w"}, {"-padx", 10_px}, {"-pady", {10_px, 5_px}}});
  startup_frame
      .label("startup_info", {{"-text", "   Uygulama " + platform::login_start_words().at_login + " tray modunda çalışır"},
                              {"-font", {"Segoe UI", 9}}, {"-bg", "#f8f9fa"}, {"-fg", "#495057"}})
      .pack({{"-anchor", "w"}, {"-padx", {30_px, 10_px}}, {"-pady", {0_px, 10_px}}});
}

void add_information(const tk::Widget& settings_frame) {
  const tk::Widget info_frame =
      settings_frame.frame("info_frame", {{"-bg", "#e3f2fd"}, {"-relief", "solid"}, {"-bd", 1_px}})
          .pack({{"-fill", "x"}, {"-pady", {0_px, 15_px}}, {"-padx", 5_px}});
  const std::string text = "💡 Otomatik başlatma seçeneği " + platform::login_start_words().startup_folder +
                           " kısayol ekler.\nUygulama arka planda tray modunda çalışır ve Print Screen tuşu ile "
                           "ekran görüntüsü alabilirsiniz.";
  info_frame
      .label("info_label", {{"-text", text}, {"-font", {"Segoe UI", 9}}, {"-bg", "#e3f2fd"}, {"-fg", "#1565c0"},
                            {"-wraplength", 400_px}, {"-justify", "left"}})
      .pack({{"-padx", 15_px}, {"-pady", 15_px}});
}

}  // namespace

// The content needs about 500 pixels of height as first drawn; in a window of 450 the save
// button would be cut off. The empty bands give way: the separators, under the title and
// around the save button.
void build_settings_content(const tk::Widget& window, const tk::Variable& copy_var,
                            const tk::Variable& startup_var, tk::Callback save) {
  const tk::Widget settings_frame = window.frame("settings_frame", {{"-bg", "#ffffff"}, {"-padx", 20_px}, {"-pady", 20_px}})
                                        .pack({{"-fill", "both"}, {"-expand", true}});
  settings_frame
      .label("title_label", {{"-text", "🔧 Ayarlar"}, {"-font", {"Segoe UI", 16, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#212529"}})
      .pack({{"-pady", {0_px, 10_px}}});
  add_copy_choice(settings_frame, copy_var);
  separator(settings_frame, "separator1");
  add_startup_choice(settings_frame, startup_var);
  separator(settings_frame, "separator2");
  add_information(settings_frame);
  settings_frame
      .button("save_btn", {{"-text", "💾 Ayarları Kaydet"}, {"-font", {"Segoe UI", 11, "bold"}}, {"-bg", "#0078d4"},
                           {"-fg", "white"}, {"-relief", "flat"}, {"-bd", 0}, {"-activebackground", "#106ebe"},
                           {"-activeforeground", "white"}, {"-padx", 25_px}, {"-pady", 12_px}, {"-command", std::move(save)}})
      .pack({{"-pady", {10_px, 0_px}}});
}

}  // namespace lumastra
