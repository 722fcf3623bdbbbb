#include "app/modern_image_uploader.hpp"
#include "image/open.hpp"
#include "log/log.hpp"
#include "tk/dialogs.hpp"
#include "ui/photo.hpp"

namespace lumastra {
namespace {

const tk::Word kButtonFont{"Segoe UI", 10, "bold"};

tk::Options result_button(const char* text, const char* background, const char* pressed,
                          tk::Callback command) {
  return {{"-text", text},           {"-font", kButtonFont},       {"-bg", background},
          {"-fg", "white"},          {"-activebackground", pressed}, {"-activeforeground", "white"},
          {"-relief", "flat"},       {"-bd", 0},                   {"-padx", 20},
          {"-pady", 8},              {"-command", std::move(command)}};
}

void add_preview(const tk::Widget& preview_frame, const std::filesystem::path& file_path) {
  try {
    const image::Rgba preview = image::thumbnail_file(file_path, 200, 150);
    preview_frame.label("image_label", {{"-image", photo_pixels(preview)}, {"-bg", "#f8f9fa"}})
        .pack({{"-pady", 10}});
  } catch (const std::exception& e) {
    log_line(std::string("Resim önizleme hatası: ") + e.what());
    preview_frame
        .label("image_label", {{"-text", "📷 Resim"}, {"-font", {"Segoe UI", 12}}, {"-bg", "#f8f9fa"}, {"-fg", "#6c757d"}})
        .pack({{"-pady", 10}});
  }
}

}  // namespace

tk::Widget ModernImageUploader::new_result_window() {
  if (main_window_exists()) {
    const tk::Widget window = root.root().toplevel("");
    window.transient(root.root());
    return window;
  }
  const tk::Widget window = tk::Interp::create().root();
  window.withdraw();
  return window;
}

void ModernImageUploader::show_upload_result(const std::string& filename, const std::string& link,
                                             const std::filesystem::path& file_path) {
  try {
    const tk::Widget window = new_result_window();
    window.title("✅ Resim Yüklendi");
    window.geometry("500x400");
    window.configure({{"-bg", "#ffffff"}});
    window.resizable(false, false);
    present(window);

    const tk::Widget main_frame = window.frame("main_frame", {{"-bg", "#ffffff"}})
                                      .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 20}, {"-pady", 20}});
    main_frame
        .label("title_label", {{"-text", "✅ Resim Başarıyla Yüklendi!"}, {"-font", {"Segoe UI", 14, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#28a745"}})
        .pack({{"-pady", {0, 15}}});
    const tk::Widget preview_frame =
        main_frame.frame("preview_frame", {{"-bg", "#f8f9fa"}, {"-relief", "solid"}, {"-bd", 1}})
            .pack({{"-fill", "x"}, {"-pady", {0, 15}}});
    add_preview(preview_frame, file_path);
    main_frame
        .label("info_label", {{"-text", "Dosya: " + filename}, {"-font", {"Segoe UI", 10}}, {"-bg", "#ffffff"}, {"-fg", "#6c757d"}})
        .pack({{"-pady", {0, 10}}});
    add_link_field(main_frame, link);

    const tk::Widget button_frame = main_frame.frame("button_frame", {{"-bg", "#ffffff"}})
                                        .pack({{"-fill", "x"}, {"-pady", {10, 0}}});
    button_frame.button("copy_btn", result_button("📋 Linki Kopyala", "#0078d4", "#106ebe", [this, link] { copy_to_clipboard(link); }))
        .pack({{"-side", "left"}, {"-padx", {0, 10}}});
    button_frame.button("open_btn", result_button("🌐 Tarayıcıda Aç", "#28a745", "#218838", [this, link] { open_link(link); }))
        .pack({{"-side", "left"}, {"-padx", {0, 10}}});
    button_frame.button("close_btn", result_button("✖ Kapat", "#6c757d", "#5a6268", [window] { window.destroy(); }))
        .pack({{"-side", "right"}});
    window.raise();
    window.focus_force();
  } catch (const std::exception& e) {
    log_line(std::string("Upload result window error: ") + e.what());
    tk::message_box(any_live_window(), tk::MessageKind::info, "✅ Yükleme Tamamlandı", "Link: " + link);
  }
}

void ModernImageUploader::add_link_field(const tk::Widget& main_frame, const std::string& link) {
  const tk::Widget link_frame =
      main_frame.frame("link_frame", {{"-bg", "#ffffff"}}).pack({{"-fill", "x"}, {"-pady", {0, 15}}});
  link_frame.label("link_label", {{"-text", "Link:"}, {"-font", {"Segoe UI", 10, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#212529"}})
      .pack({{"-anchor", "w"}});
  const tk::Widget link_text =
      link_frame.text("link_text", {{"-height", 2}, {"-font", {"Segoe UI", 9}}, {"-bg", "#f8f9fa"}, {"-fg", "#495057"},
                                    {"-wrap", "word"}, {"-relief", "solid"}, {"-bd", 1}})
          .pack({{"-fill", "x"}, {"-pady", {5, 0}}});
  link_text.call({"insert", "1.0", link});
  link_text.configure({{"-state", "disabled"}});
}

// Centred, then shown, raised and focused before any content exists.
void ModernImageUploader::present(const tk::Widget& window) {
  center_window_on_screen(window);
  window.deiconify();
  window.raise();
  window.focus_force();
}

void ModernImageUploader::open_link(const std::string& link) {
  if (!facilities_.browser) throw std::runtime_error("no web browser");
  facilities_.browser->open(link);
}

}  // namespace lumastra
