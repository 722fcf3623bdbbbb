/*
 * Builds the window shown after a successful upload: a heading, an image preview, the file name, a
 * read-only link field, and buttons to copy the link, open it in a browser or close the window.
 * show_upload_result passes the picked-file kind and a thumbnail maker to build_result_window.
 * That method gets its window from new_result_window and shows it through present before adding
 * any content. A failure anywhere in building falls back to a plain message box that still gives
 * the link.
 */
#include "upload/result_window.hpp"

#include "app/modern_image_uploader.hpp"
#include "image/open.hpp"
#include "log/log.hpp"
#include "tk/dialogs.hpp"
#include "ui/photo.hpp"

namespace lumastra {

// Every button shares the font, white text, flat relief and padding; only the label, the two
// colours and the command differ.
tk::Options result_button(const char* text, const char* background, const char* pressed,
                          tk::Callback command) {
  return {{"-text", text}, {"-font", {"Segoe UI", 10, "bold"}}, {"-bg", background}, {"-fg", "white"},
          {"-activebackground", pressed}, {"-activeforeground", "white"}, {"-relief", "flat"},
          {"-bd", 0}, {"-padx", 20}, {"-pady", 8}, {"-command", std::move(command)}};
}

namespace {

void add_preview(const tk::Widget& preview_frame, const ResultWindowKind& kind,
                 const std::function<image::Rgba()>& make_preview) {
  // make_preview can throw, for example on an image that cannot be read. The error is logged and
  // the kind's fallback text takes its place under the same widget name, so the layout is the same
  // either way.
  try {
    const image::Rgba preview = make_preview();
    preview_frame.label("image_label", {{"-image", photo_pixels(preview)}, {"-bg", "#f8f9fa"}})
        .pack({{"-pady", 10}});
  } catch (const std::exception& e) {
    log_line(std::string("Resim önizleme hatası: ") + e.what());
    preview_frame
        .label("image_label", {{"-text", kind.preview_fallback}, {"-font", {"Segoe UI", 12}}, {"-bg", "#f8f9fa"}, {"-fg", "#6c757d"}})
        .pack({{"-pady", 10}});
  }
}

void add_link_field(const tk::Widget& main_frame, const std::string& link) {
  const tk::Widget link_frame =
      main_frame.frame("link_frame", {{"-bg", "#ffffff"}}).pack({{"-fill", "x"}, {"-pady", {0, 15}}});
  link_frame.label("link_label", {{"-text", "Link:"}, {"-font", {"Segoe UI", 10, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#212529"}})
      .pack({{"-anchor", "w"}});
  const tk::Widget link_text =
      link_frame.text("link_text", {{"-height", 2}, {"-font", {"Segoe UI", 9}}, {"-bg", "#f8f9fa"}, {"-fg", "#495057"},
                                    {"-wrap", "word"}, {"-relief", "solid"}, {"-bd", 1}})
          .pack({{"-fill", "x"}, {"-pady", {5, 0}}});
  // The link is inserted before the widget is disabled, since a disabled Tk text widget ignores
  // inserts.
  link_text.call({"insert", "1.0", link});
  link_text.configure({{"-state", "disabled"}});
}

}  // namespace

// The last field is false, so an upload result opens beside the main window whenever that window
// exists, even while it is hidden; a screenshot result opens beside it only while it is viewable.
const ResultWindowKind kUploadResult{"✅ Resim Yüklendi", "✅ Resim Başarıyla Yüklendi!", "📷 Resim", false};
const ResultWindowKind kScreenshotResult{"📷 Ekran Görüntüsü Yüklendi", "✅ Ekran Görüntüsü Başarıyla Yüklendi!",
                                         "📷 Ekran Görüntüsü", true};

void ModernImageUploader::show_upload_result(const std::string& filename, const std::string& link,
                                             const std::filesystem::path& file_path) {
  try {
    // The lambda is called synchronously inside add_preview and asks for a thumbnail bounded by
    // 200 by 150.
    build_result_window(kUploadResult, filename, link,
                        [file_path] { return image::thumbnail_file(file_path, 200, 150); });
  } catch (const std::exception& e) {
    log_line(std::string("Upload result window error: ") + e.what());
    tk::message_box(any_live_window(), tk::MessageKind::info, "✅ Yükleme Tamamlandı", "Link: " + link);
  }
}

// A child of the main window while it exists (a screenshot's only while it is on screen),
// else a root window of its own, hidden until it is placed.
tk::Widget ModernImageUploader::new_result_window(bool only_beside_a_shown_main_window) {
  // Tk's winfo viewable reports "1" only when the window and all of its ancestors are mapped.
  const bool beside_main = main_window_exists() &&
                           (!only_beside_a_shown_main_window || root.root().winfo("viewable") == "1");
  if (beside_main) {
    const tk::Widget window = root.root().toplevel("");
    // Transient keeps the result window tied to the main window and above it.
    window.transient(root.root());
    return window;
  }
  const tk::Widget window = tk::Interp::create().root();
  // Withdrawn so the new root does not appear at a default place before present centres and shows
  // it.
  window.withdraw();
  return window;
}

void ModernImageUploader::build_result_window(const ResultWindowKind& kind, const std::string& filename,
                                              const std::string& link,
                                              const std::function<image::Rgba()>& make_preview) {
  const tk::Widget window = new_result_window(kind.only_beside_a_shown_main_window);
  window.title(kind.title);
  window.geometry("500x400");
  window.configure({{"-bg", "#ffffff"}});
  window.resizable(false, false);
  present(window);

  const tk::Widget main_frame = window.frame("main_frame", {{"-bg", "#ffffff"}})
                                    .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 20}, {"-pady", 20}});
  main_frame
      .label("title_label", {{"-text", kind.heading}, {"-font", {"Segoe UI", 14, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#28a745"}})
      .pack({{"-pady", {0, 15}}});
  const tk::Widget preview_frame =
      main_frame.frame("preview_frame", {{"-bg", "#f8f9fa"}, {"-relief", "solid"}, {"-bd", 1}})
          .pack({{"-fill", "x"}, {"-pady", {0, 15}}});
  add_preview(preview_frame, kind, make_preview);
  main_frame
      .label("info_label", {{"-text", "Dosya: " + filename}, {"-font", {"Segoe UI", 10}}, {"-bg", "#ffffff"}, {"-fg", "#6c757d"}})
      .pack({{"-pady", {0, 10}}});
  add_link_field(main_frame, link);

  const tk::Widget button_frame = main_frame.frame("button_frame", {{"-bg", "#ffffff"}})
                                      .pack({{"-fill", "x"}, {"-pady", {10, 0}}});
  // The link is captured by value, so the callbacks own their copy; capturing this means the
  // uploader must outlive the window.
  button_frame.button("copy_btn", result_button("📋 Linki Kopyala", "#0078d4", "#106ebe", [this, link] { copy_to_clipboard(link); }))
      .pack({{"-side", "left"}, {"-padx", {0, 10}}});
  button_frame.button("open_btn", result_button("🌐 Tarayıcıda Aç", "#28a745", "#218838", [this, link] { open_link(link); }))
      .pack({{"-side", "left"}, {"-padx", {0, 10}}});
  // The handle captured by value lets the button destroy its own window.
  button_frame.button("close_btn", result_button("✖ Kapat", "#6c757d", "#5a6268", [window] { window.destroy(); }))
      .pack({{"-side", "right"}});
  // The window is raised and focused again now that its content is packed.
  window.raise();
  window.focus_force();
}

// Centred, then shown, raised and focused before any content exists.
void ModernImageUploader::present(const tk::Widget& window) {
  center_window_on_screen(window);
  window.deiconify();
  window.raise();
  window.focus_force();
}

void ModernImageUploader::open_link(const std::string& link) {
  // When no browser facility is set, the open button's command ends in this exception instead of
  // doing nothing.
  if (!facilities_.browser) throw std::runtime_error("no web browser");
  facilities_.browser->open(link);
}

}  // namespace lumastra
