#include "platform/toolkit_setup.hpp"

#include "platform/process.hpp"

namespace lumastra::platform {

// The program carries a static Tcl/Tk whose script libraries lie in "lib" beside it.
std::filesystem::path toolkit_script_library() {
  return executable_path().parent_path() / "lib" / "tcl8.6";
}

// "Segoe UI" and "Consolas" are Windows' own fonts: nothing to map.
void register_font_aliases() {}

}  // namespace lumastra::platform
