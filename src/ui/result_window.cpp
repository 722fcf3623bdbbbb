#include "ui/result_window.hpp"

#include <future>
#include <memory>

#include "base/process.hpp"
#include "image/open.hpp"
#include "log/log.hpp"
#include "tk/placement.hpp"
#include "ui/fitted_label.hpp"
#include "ui/photo.hpp"

namespace lumastra {

using namespace tk::literals;

tk::Options result_button(const char* text, const char* background, const char* pressed, tk::Callback command,
                          ButtonSize size) {
  return {{"-text", text}, {"-font", {"Segoe UI", size.font, "bold"}}, {"-bg", background}, {"-fg", "white"},
          {"-activebackground", pressed}, {"-activeforeground", "white"}, {"-relief", "flat"},
          {"-bd", 0}, {"-padx", size.padx}, {"-pady", size.pady}, {"-command", std::move(command)}};
}

namespace {

constexpr tk::Pixels kResultWidth{500};
constexpr tk::Pixels kResultPadding{20};

// The box is as tall as the largest preview from the start, so that nothing moves when the
// picture, made on a thread of its own, arrives.
tk::Widget add_preview_box(const tk::Widget& main_frame) {
  const int height = tk::scaled(150_px) + 2 * tk::scaled(10_px) + 2 * tk::scaled(1_px);
  const tk::Widget box =
      main_frame.frame("preview_frame", {{"-bg", "#f8f9fa"}, {"-relief", "solid"}, {"-bd", 1_px}, {"-height", height}})
          .pack({{"-fill", "x"}, {"-pady", {0_px, 15_px}}});
  box.pack_propagate(false);
  return box.label("image_label", {{"-bg", "#f8f9fa"}}).pack({{"-pady", 10_px}});
}

// A window closed before its picture was ready takes nothing more.
void show_preview(const tk::Widget& label, const ResultWindowKind& kind, std::future<image::Rgba>& made) {
  if (!label.exists()) return;
  try {
    const image::Rgba preview = made.get();
    label.configure({{"-image", photo_pixels(preview)}});
  } catch (const std::exception& e) {
    log_line(std::string("Resim önizleme hatası: ") + e.what());
    label.configure({{"-text", kind.preview_fallback}, {"-font", {"Segoe UI", 12}}, {"-fg", "#6c757d"}});
  }
}

void add_link_field(const tk::Widget& main_frame, const std::string& link) {
  const tk::Widget link_frame = main_frame.frame("link_frame", {{"-bg", "#ffffff"}})
                                    .pack({{"-side", "bottom"}, {"-fill", "x"}, {"-pady", {0_px, 15_px}}});
  link_frame.label("link_label", {{"-text", "Link:"}, {"-font", {"Segoe UI", 10, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#212529"}})
      .pack({{"-anchor", "w"}});
  const tk::Widget link_text =
      link_frame.text("link_text", {{"-height", 2}, {"-font", {"Segoe UI", 9}}, {"-bg", "#f8f9fa"}, {"-fg", "#495057"},
                                    {"-wrap", "word"}, {"-relief", "solid"}, {"-bd", 1_px}})
          .pack({{"-fill", "x"}, {"-pady", {5_px, 0_px}}});
  link_text.call({"insert", "1.0", link});
  link_text.configure({{"-state", "disabled"}});
}

}  // namespace

const ResultWindowKind kUploadResult{"✅ Resim Yüklendi", "✅ Resim Başarıyla Yüklendi!", "📷 Resim", false};
const ResultWindowKind kScreenshotResult{"📷 Ekran Görüntüsü Yüklendi", "✅ Ekran Görüntüsü Başarıyla Yüklendi!",
                                         "📷 Ekran Görüntüsü", true};

void ResultWindows::show_upload_result(const std::string& filename, const std::string& link,
                                       const std::filesystem::path& file_path) {
  try {
    build(kUploadResult, filename, link,
          [file_path](int width, int height) { return image::thumbnail_file(file_path, width, height); });
  } catch (const std::exception& e) {
    log_line(std::string("Upload result window error: ") + e.what());
    feedback_.show_info_box("✅ Yükleme Tamamlandı", "Link: " + link);
  }
}

void ResultWindows::show_screenshot_result(image::Rgba screenshot, const std::string& link,
                                           const std::string& filename) {
  try {
    // The capture is the last of the large buffers: once its preview is made, the program
    // goes idle.
    build(kScreenshotResult, filename, link,
          [shot = std::make_shared<image::Rgba>(std::move(screenshot))](int width, int height) mutable {
            image::Rgba preview = image::thumbnail_pixels(*shot, width, height);
            shot.reset();
            platform::release_free_memory();
            return preview;
          });
  } catch (const std::exception& e) {
    log_line(std::string("Sonuç penceresi hatası: ") + e.what());
    feedback_.show_info_box("Yükleme Tamamlandı", "Link: " + link);
  }
}

// The heading stays on top and the preview takes what is left between it and the rows packed
// from the bottom: the file line, the link and the buttons.
void ResultWindows::build(const ResultWindowKind& kind, const std::string& filename, const std::string& link,
                          PreviewMaker make_preview) {
  const Frame frame = open_frame(kind.title, {kResultWidth, 400_px}, false, kind.only_beside_a_shown_main_window, kind.heading);
  add_buttons(frame, {"copy_btn", "📋 Linki Kopyala", [this, link] { feedback_.copy_to_clipboard(link); }},
              Button{"open_btn", "🌐 Tarayıcıda Aç", [this, link] { open_link(link); }});
  add_link_field(frame.main_frame, link);
  const tk::Widget info =
      frame.main_frame.label("info_label", {{"-font", {"Segoe UI", 10}}, {"-bg", "#ffffff"}, {"-fg", "#6c757d"}})
          .pack({{"-side", "bottom"}, {"-pady", {0_px, 10_px}}});
  set_fitted_text(info, "Dosya: " + filename, tk::scaled(kResultWidth) - 2 * tk::scaled(kResultPadding));
  const tk::Widget label = add_preview_box(frame.main_frame);
  frame.window.raise();
  frame.window.focus_force();
  context_.upload_runs.run<image::Rgba>(
      [make_preview = std::move(make_preview), width = tk::scaled(200_px), height = tk::scaled(150_px)] {
        return make_preview(width, height);
      },
      [label, &kind](std::future<image::Rgba>& made) { show_preview(label, kind, made); });
}

ResultWindows::Frame ResultWindows::open_frame(const std::string& title, std::pair<tk::Pixels, tk::Pixels> size, bool resizable,
                                               bool only_beside_a_shown_main_window, const std::string& heading) {
  Frame frame;
  frame.window = new_window(only_beside_a_shown_main_window);
  frame.window.title(title);
  frame.window.geometry(size.first, size.second);
  frame.window.configure({{"-bg", "#ffffff"}});
  frame.window.resizable(resizable, resizable);
  // Centred, then shown, raised and focused before any content exists.
  tk::center_window_on_screen(frame.window);
  frame.window.deiconify();
  frame.window.raise();
  frame.window.focus_force();
  frame.main_frame = frame.window.frame("main_frame", {{"-bg", "#ffffff"}})
                         .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", kResultPadding}, {"-pady", kResultPadding}});
  frame.button_frame = frame.main_frame.frame("button_frame", {{"-bg", "#ffffff"}})
                           .pack({{"-side", "bottom"}, {"-fill", "x"}, {"-pady", {10_px, 0_px}}});
  frame.main_frame
      .label("title_label", {{"-text", heading}, {"-font", {"Segoe UI", 14, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#28a745"}})
      .pack({{"-pady", {0_px, 15_px}}});
  return frame;
}

void ResultWindows::add_buttons(const Frame& frame, Button copy, std::optional<Button> open) {
  frame.button_frame.button(copy.name, result_button(copy.text, "#0078d4", "#106ebe", std::move(copy.command)))
      .pack({{"-side", "left"}, {"-padx", {0_px, 10_px}}});
  if (open)
    frame.button_frame.button(open->name, result_button(open->text, "#28a745", "#218838", open->command))
        .pack({{"-side", "left"}, {"-padx", {0_px, 10_px}}});
  frame.button_frame.button("close_btn", result_button("✖ Kapat", "#6c757d", "#5a6268", [window = frame.window] { window.destroy(); }))
      .pack({{"-side", "right"}});
}

// A child of the main window while it exists (a screenshot's only while it is on screen),
// else a root window of its own, hidden until it is placed. It is the main window's
// transient only while that window is on screen: Tk withdraws a transient whose master is
// withdrawn, so one made for a hidden main window would never appear.
tk::Widget ResultWindows::new_window(bool only_beside_a_shown_main_window) {
  const bool main_shown = context_.main_window_exists() && context_.root.root().winfo("viewable") == "1";
  if (context_.main_window_exists() && (main_shown || !only_beside_a_shown_main_window)) {
    const tk::Widget window = context_.root.root().toplevel("");
    if (main_shown) window.transient(context_.root.root());
    return window;
  }
  const tk::Widget window = tk::Interp::create().root();
  window.withdraw();
  return window;
}

void ResultWindows::open_link(const std::string& link) {
  if (!context_.facilities.browser) throw std::runtime_error("no web browser");
  context_.facilities.browser->open(link);
}

}  // namespace lumastra
