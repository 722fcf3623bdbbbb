#pragma once

#include <filesystem>

namespace lumastra::platform {

// Tcl's script library when the program carries its own beside the executable (Tk's lies next
// to it, where Tcl's package search finds it); empty where the system's Tcl knows its own.
std::filesystem::path toolkit_script_library();

// Ends the program with status 1, after telling the user in a message box, when the toolkit's
// script library that the program carries is missing: without it no window can open.
void require_toolkit_library();

// Whether the desktop places a new transient window over its master by itself. X11 window
// managers do; Windows puts a Tk toplevel given no position at the screen's top-left corner.
bool desktop_places_transient_windows();

// Makes the font names the program asks for ("Segoe UI", "Consolas") reach real faces, before
// the toolkit opens its first font.
void register_font_aliases();

// The folder of the emoji pictures the program carries where Tk finds no font for characters
// beyond the Basic Multilingual Plane (one PNG per code point, "1f4e4.png"); empty where Tk
// draws them from the desktop's fonts.
std::filesystem::path emoji_picture_folder();

}  // namespace lumastra::platform
