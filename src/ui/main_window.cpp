#include <filesystem>

#include "app/modern_image_uploader.hpp"
#include "image/ico.hpp"
#include "image/open.hpp"
#include "log/log.hpp"
#include "tk/error.hpp"
#include "ui/photo.hpp"

namespace lumastra {

void ModernImageUploader::create_main_window() {
  root = tk::Interp::create();
  track_main_window_state();
  const tk::Widget window = root.root();
  window.title("Korvelle Uploader");
  window.geometry("380x320");
  window.configure({{"-bg", "#ffffff"}});
  window.resizable(false, false);
  set_window_icon();
  try {
    window.attribute("-alpha", 0.95);
  } catch (const tk::Error&) {
    // A window system without opacity shows the window opaque.
  }
  center_window();
  create_modern_ui();
  window.protocol("WM_DELETE_WINDOW", [this] { on_closing(); });
  // "." is among the binding tags of every widget of the window, so Escape works wherever
  // the focus is.
  window.bind("<Escape>", [this] { hide_window(); });
}

// Every widget of the window carries "." among its binding tags, so only events of "." count.
void ModernImageUploader::track_main_window_state() {
  main_window_alive_ = true;
  main_window_viewable_ = false;
  const tk::Widget window = root.root();
  window.bind("<Map>", {"%W"}, [this](const tk::Args& event) {
    if (event.at(0) == ".") main_window_viewable_ = true;
  });
  window.bind("<Unmap>", {"%W"}, [this](const tk::Args& event) {
    if (event.at(0) == ".") main_window_viewable_ = false;
  });
  window.bind("<Destroy>", {"%W"}, [this](const tk::Args& event) {
    if (event.at(0) != ".") return;
    main_window_viewable_ = false;
    main_window_alive_ = false;
  });
}

void ModernImageUploader::set_window_icon() {
  if (!std::filesystem::exists("logo.png")) {
    log_line("⚠️ logo.png dosyası bulunamadı");
    return;
  }
  try {
    image::save_ico("logo.png", "temp_icon.ico");
    // X11 window icons are pixels, not ICO files: the icon's largest entry serves.
    const image::Rgba icon = image::load_rgba("temp_icon.ico");
    root.root().run({"wm", "iconphoto", ".", photo_pixels(icon)});
    log_line("✅ Logo icon olarak yüklendi");
  } catch (const std::exception& e) {
    log_line(std::string("⚠️ Icon yüklenemedi: ") + e.what());
  }
}

void ModernImageUploader::center_window() {
  const tk::Widget window = root.root();
  window.update_idletasks();
  const int x = window.winfo_int("screenwidth") - window.winfo_int("width") - 20;
  const int y = window.winfo_int("screenheight") - window.winfo_int("height") - 60;
  window.geometry("+" + std::to_string(x) + "+" + std::to_string(y));
}

void ModernImageUploader::show_main_window() {
  if (!main_window_exists()) {
    create_main_window();
    return;
  }
  const tk::Widget window = root.root();
  window.deiconify();
  window.raise();
  window.focus_force();
}

void ModernImageUploader::hide_window() {
  if (!root.empty()) root.root().withdraw();
}

void ModernImageUploader::on_closing() { hide_window(); }

}  // namespace lumastra
