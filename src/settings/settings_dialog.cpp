#include "settings/settings_dialog.hpp"

#include <string>

#include "config/config.hpp"
#include "settings/settings_content.hpp"
#include "tk/dialogs.hpp"
#include "tk/placement.hpp"
#include "tk/variable.hpp"

namespace lumastra {

using namespace tk::literals;

void SettingsDialog::show_settings() {
  context_.ui.assert_current();
  const Config record = context_.config.snapshot();
  const tk::Widget window = open_window();
  // A record loaded without the copy flag shows its built-in default.
  const tk::Variable copy_var(window, read_flag(record, "auto_copy_link", true));
  const tk::Variable startup_var(window, read_flag(record, "auto_startup", false));
  build_settings_content(window, copy_var, startup_var, [this, copy_var, startup_var, window] {
    save_settings(copy_var.get_bool(), startup_var.get_bool(), window);
  });
}

// Tk withdraws a transient whose master is withdrawn: tied to a hidden main window, the
// dialog would never appear and its grab would hold the program with nothing on screen.
tk::Widget SettingsDialog::open_window() {
  const tk::Widget master = context_.main_window_exists() ? context_.root.root() : context_.any_live_window().root();
  const bool master_shown = master.winfo("viewable") == "1";
  const std::string name = "settings_window" + (dialogs_made_ == 0 ? "" : std::to_string(dialogs_made_ + 1));
  ++dialogs_made_;
  const tk::Widget window = master.toplevel(name);
  window.title("⚙️ Ayarlar");
  window.geometry(500_px, 450_px);
  window.configure({{"-bg", "#ffffff"}});
  window.resizable(false, false);
  tk::center_window_on_screen(window);
  if (master_shown) window.transient(master);
  window.grab_set();
  return window;
}

// The record changes first and stays changed whatever follows, so that the next Print Screen
// follows the new choice even when the file cannot be written. An auto-start change that did
// not take effect is taken back, in the record and the file: the next start reads what is.
void SettingsDialog::save_settings(bool auto_copy, bool auto_startup, const tk::Widget& window) {
  const bool startup_before = read_flag(context_.config.snapshot(), "auto_startup", false);
  context_.config.change([&](Config& record) {
    record["auto_copy_link"] = auto_copy;
    record["auto_startup"] = auto_startup;
  });
  try {
    write_config(context_.config.snapshot());
    if (!auto_start_.apply_startup_setting(auto_startup) && auto_startup != startup_before) {
      context_.config.change([&](Config& record) { record["auto_startup"] = startup_before; });
      write_config(context_.config.snapshot());
    }
    feedback_.show_notification("✅ Kaydedildi!", "Ayarlar başarıyla kaydedildi");
    window.destroy();
  } catch (const std::exception& e) {
    const std::string text = std::string("Ayarlar kaydedilemedi: ") + e.what();
    if (window.exists())
      tk::message_box(window, tk::MessageKind::error, "Hata", text);
    else
      feedback_.show_error_box(text);
  }
}

}  // namespace lumastra
