#include "platform/desktop/toolkit_setup.hpp"

#include <fontconfig/fontconfig.h>

namespace lumastra::platform {

std::filesystem::path toolkit_script_library() { return {}; }

// The system's Tcl/Tk knows its own scripts.
void require_toolkit_library() {}

bool desktop_places_transient_windows() { return true; }

// The program asks for Windows fonts. Mapping them here, before Tk opens its first font,
// gives Tk real faces, and puts the colour emoji font right behind the text font, so that an
// emoji missing from DejaVu Sans comes in colour and not as an outline from another face.
void register_font_aliases() {
  static constexpr char rules[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>Segoe UI</family>
    <prefer><family>DejaVu Sans</family><family>Noto Color Emoji</family></prefer>
  </alias>
  <alias binding="same">
    <family>Consolas</family>
    <prefer><family>DejaVu Sans Mono</family></prefer>
  </alias>
</fontconfig>
)";
  if (FcInit() == FcFalse) {
    return;  // Tk then uses fontconfig's own fallbacks
  }
  FcConfig* config = FcConfigGetCurrent();
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules), FcFalse);
  // A rescan would rebuild the configuration from the files and drop these rules.
  FcConfigSetRescanInterval(config, 0);
}

// fontconfig gives Tk the colour emoji font (register_font_aliases).
std::filesystem::path emoji_picture_folder() { return {}; }

}  // namespace lumastra::platform
