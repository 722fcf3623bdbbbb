#pragma once

#include <functional>

#include "tk/interp.hpp"
#include "tk/widget.hpp"
#include "ui/drop_data.hpp"

namespace lumastra {

// Loads the toolkit's drag-and-drop extension (tkdnd) into `interp`; false when it cannot be
// loaded there.
bool load_drop_extension(const tk::Interp& interp);

// Makes `window` and every widget inside it a drop target for files: on X11 the extension
// offers a drop to the innermost widget under the pointer and refuses it there unless that
// widget is registered too. Each drop calls `on_drop` on the UI thread with the dropped files,
// while the drag source still waits for the answer.
void accept_file_drops(const tk::Widget& window, const std::function<void(DropData)>& on_drop);

}  // namespace lumastra
