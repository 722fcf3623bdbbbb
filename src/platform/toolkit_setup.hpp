#pragma once

#include <filesystem>

namespace lumastra::platform {

// Tcl's script library when the program carries its own beside the executable (Tk's lies next
// to it, where Tcl's package search finds it); empty where the system's Tcl knows its own.
std::filesystem::path toolkit_script_library();

// Makes the font names the program asks for ("Segoe UI", "Consolas") reach real faces, before
// the toolkit opens its first font.
void register_font_aliases();

}  // namespace lumastra::platform
