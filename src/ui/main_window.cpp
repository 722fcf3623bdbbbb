#include <filesystem>

#include "image/ico.hpp"
#include "image/open.hpp"
#include "log/log.hpp"
#include "tk/error.hpp"
#include "tk/placement.hpp"
#include "ui/main_window.hpp"
#include "ui/photo.hpp"

namespace lumastra {
namespace {

void make_translucent(const tk::Widget& window) {
  try {
    window.attribute("-alpha", 0.95);
  } catch (const tk::Error&) {
    // A window system without opacity shows the window opaque.
  }
}

}  // namespace

using namespace tk::literals;

void MainWindow::create_main_window() {
  context_.ui.assert_current();
  context_.root = tk::Interp::create();
  place_when_shown_ = false;
  track_main_window_state();
  const tk::Widget window = context_.root.root();
  window.title("Korvelle Uploader");
  window.geometry(380_px, 320_px);
  window.configure({{"-bg", "#ffffff"}});
  window.resizable(false, false);
  set_window_icon();
  center_window();
  create_modern_ui();
  window.protocol("WM_DELETE_WINDOW", [this] { on_closing(); });
  // "." is among the binding tags of every widget of the window, so Escape works wherever
  // the focus is.
  window.bind("<Escape>", [this] { on_closing(); });
  // Last, so that every widget built above becomes a drop target.
  file_drop_.setup_drag_drop();
}

// Every widget of the window carries "." among its binding tags, so only events of "." count.
void MainWindow::track_main_window_state() {
  MainWindowState& state = context_.main_window;
  state.alive = true;
  state.viewable = false;
  const tk::Widget window = context_.root.root();
  // Tk on X11 drops an opacity asked for before the window first maps: it is asked for at
  // every map.
  window.bind("<Map>", {"%W"}, [this, &state](const tk::Args& event) {
    if (event.at(0) != ".") return;
    state.viewable = true;
    make_translucent(context_.root.root());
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
    // Also the default of every window made later: taskbars show it beside each.
    context_.root.root().run({"wm", "iconphoto", ".", "-default", photo_pixels(icon)});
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
  if (place_when_shown_) {
    place_when_shown_ = false;
    center_window();
  }
  window.deiconify();
  window.raise();
  window.focus_force();
}

void MainWindow::start_hidden() {
  context_.root.root().withdraw();
  place_when_shown_ = true;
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
    if (child.winfo("toplevel") == child.path() && child.run({"wm", "transient", child.path()}) == ".")
      child.run({"wm", "transient", child.path(), ""});
}

// With no tray showing the icon, nothing but a new start could bring a withdrawn window back:
// the window goes to the taskbar instead.
void MainWindow::on_closing() {
  if (context_.tray_shown.load()) {
    hide_window();
    return;
  }
  if (context_.root.empty()) return;
  untie_transient_windows();
  context_.root.root().run({"wm", "iconify", "."});
}

}  // namespace lumastra
