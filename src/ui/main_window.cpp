#include "app/modern_image_uploader.hpp"
#include "tk/error.hpp"

namespace lumastra {

void ModernImageUploader::create_main_window() {
  root = tk::Interp::create();
  const tk::Widget window = root.root();
  window.title("Korvelle Uploader");
  window.geometry("380x320");
  window.configure({{"-bg", "#ffffff"}});
  window.resizable(false, false);
  try {
    window.attribute("-alpha", 0.95);
  } catch (const tk::Error&) {
    // A window system without opacity shows the window opaque.
  }
  center_window();
  window.protocol("WM_DELETE_WINDOW", [this] { on_closing(); });
  // "." is among the binding tags of every widget of the window, so Escape works wherever
  // the focus is.
  window.bind("<Escape>", [this] { hide_window(); });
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
