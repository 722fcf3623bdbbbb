#include "platform/desktop/toolkit_setup.hpp"

#include <windows.h>

#include "base/console.hpp"
#include "base/process.hpp"
#include "base/utf8_path.hpp"
#include "base/windows/wide_text.hpp"

namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;

fs::path carried_library() { return executable_path().parent_path() / "lib"; }

}  // namespace

// The program carries a static Tcl/Tk whose script libraries lie in "lib" beside it.
fs::path toolkit_script_library() { return carried_library() / "tcl8.6"; }

// Started inside the zip, or copied away from its folder, the program finds no "lib". Tcl would
// fail in English and no window could ever open: the user is told which folder is missing.
void require_toolkit_library() {
  const fs::path library = carried_library();
  std::error_code error;
  if (fs::is_regular_file(library / "tcl8.6" / "init.tcl", error) && fs::is_regular_file(library / "tk8.6" / "tk.tcl", error))
    return;
  const std::string folder = utf8_of(library);
  write_console(stderr, "❌ Gerekli klasör bulunamadı: " + folder + "\n");
  const std::string text = "Lumastra başlatılamadı: programın yanında olması gereken klasör bulunamadı:\n\n" + folder +
                           "\n\nZip dosyasını \"Tümünü Ayıkla\" ile bir klasöre çıkarın ve lumastra.exe'yi "
                           "çıkardığınız Lumastra klasöründen çalıştırın.";
  ::MessageBoxW(nullptr, wide(text).c_str(), L"Lumastra", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  end_process_now(1);
}

bool desktop_places_transient_windows() { return false; }

// "Segoe UI" and "Consolas" are Windows' own fonts: nothing to map.
void register_font_aliases() {}

// Tk 8.6 records a font's characters from its basic-plane table only, so it finds no font for
// an emoji beyond it and draws two boxes: the program carries their pictures.
fs::path emoji_picture_folder() { return carried_library() / "emoji"; }

}  // namespace lumastra::platform
