#include "settings/auto_start.hpp"

#include <filesystem>

#include "base/files.hpp"
#include "base/process.hpp"
#include "log/log.hpp"
#include "platform/autostart/login_start.hpp"
#include "tk/dialogs.hpp"

namespace lumastra {

namespace fs = std::filesystem;

// The entry names the running executable itself, never the start path as received: a
// relative or PATH-found start path would not lead to the program from the login's folder.
// A new account has no startup folder yet: it is made then.
bool AutoStart::apply_startup_setting(bool auto_startup) {
  try {
    const fs::path folder = platform::user_startup_folder();
    const std::vector<std::string> names = platform::login_start_file_names();
    if (auto_startup) {
      platform::make_startup_folder(folder);
      platform::replace_file(folder / names.back(), platform::login_entry_text(platform::executable_path()));
      feedback_.show_notification("✅ Otomatik Başlatma", "Sistem açılışında otomatik başlatma aktif");
    } else {
      for (const std::string& name : names) fs::remove(folder / name);
      feedback_.show_notification("✅ Otomatik Başlatma", "Sistem açılışında otomatik başlatma devre dışı");
    }
    return true;
  } catch (const std::exception& e) {
    log_line(std::string("Otomatik başlatma ayarı uygulanamadı: ") + e.what());
    tk::message_box(context_.any_live_window(), tk::MessageKind::warning, "Uyarı",
                    "Otomatik başlatma ayarı uygulanamadı.\nManuel olarak " +
                        platform::login_start_words().startup_folder + " kısayol ekleyebilirsiniz.");
    return false;
  }
}

}  // namespace lumastra
