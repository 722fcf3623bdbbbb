#include <filesystem>

#include "image/ico.hpp"
#include "image/open.hpp"
#include "log/log.hpp"
#include "tk/error.hpp"
#include "tk/placement.hpp"
#include "ui/main_window.hpp"
#include "ui/photo.hpp"

namespace lumastra {

using namespace tk::literals;

void MainWindow::create_main_window() {
  context_.ui.assert_current();
  context_.root = tk::Interp::create();
  track_main_window_state();
  const tk::Widget window = context_.root.root();
  window.title("Korvelle Uploader");
  window.geometry(380_px, 320_px);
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
  // Last, so that every widget built above becomes a drop target.
  file_drop_.setup_drag_drop();
}

// Every widget of the window carries "." among its binding tags, so only events of "." count.
void MainWindow::track_main_window_state() {
  MainWindowState& state = context_.main_window;
  state.alive = true;
  state.viewable = false;
  const tk::Widget window = context_.root.root();
  window.bind("<Map>", {"%W"}, [&state](const tk::Args& event) {
    if (event.at(0) == ".") state.viewable = true;
  });
  window.bind("<Unmap>", {"%W"}, [&state](const tk::Args& event) {
    if (event.at(0) == ".") state.viewable = false;
  });
  window.bind("<Destroy>", {"%W"}, [&state](const tk::Args& event) {
    if (event.at(0) != ".") return;
    state.viewable = false;
    state.alive = false;
  });
}

void MainWindow::set_window_icon() {
  if (!std::filesystem::exists("logo.png")) {
    log_line("⚠️ logo.png dosyası bulunamadı");
    return;
  }
  try {
    image::save_ico("logo.png", "temp_icon.ico");
    // X11 window icons are pixels, not ICO files: the icon's largest entry serves.
    const image::Rgba icon = image::load_rgba("temp_icon.ico");
    context_.root.root().run({"wm", "iconphoto", ".", photo_pixels(icon)});
    log_line("✅ Logo icon olarak yüklendi");
  } catch (const std::exception& e) {
    log_line(std::string("⚠️ Icon yüklenemedi: ") + e.what());
  }
}

// Near the bottom-right corner of the room that taskbars and panels leave, with space below
// for the window's title bar.
void MainWindow::center_window() {
  const tk::Widget window = context_.root.root();
  window.update_idletasks();
  const platform::ScreenArea area = tk::work_area(window);
  const int x = area.x + area.width - window.winfo_int("width") - tk::scaled(20_px);
  const int y = area.y + area.height - window.winfo_int("height") - tk::scaled(60_px);
  window.geometry("+" + std::to_string(x) + "+" + std::to_string(y));
}

void MainWindow::show_main_window() {
  if (!context_.main_window_exists()) {
    create_main_window();
    return;
  }
  const tk::Widget window = context_.root.root();
  window.deiconify();
  window.raise();
  window.focus_force();
}

void MainWindow::hide_window() {
  if (context_.root.empty()) return;
  untie_transient_windows();
  context_.root.root().withdraw();
}

// Tk withdraws a transient window with its master: a result window stays on screen until the
// user closes it, whatever becomes of the main window.
void MainWindow::untie_transient_windows() {
  const tk::Widget window = context_.root.root();
  if (!window.exists()) return;
  for (const tk::Widget& child : window.children())
    if (child.winfo("class") == "Toplevel" && child.run({"wm", "transient", child.path()}) == ".")
      child.run({"wm", "transient", child.path(), ""});
}

void MainWindow::on_closing() { hide_window(); }

}  // namespace lumastra
