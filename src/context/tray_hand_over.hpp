#pragma once

#include <functional>

#include "context/app_context.hpp"

namespace lumastra {

// From the tray thread, which touches no window: the UI thread runs `target` the hand-over
// delay after it arrives while the main window exists, and logs `no_window_line` otherwise.
// A failure on either thread is logged after `failure_prefix`.
void hand_over_from_tray(AppContext& context, std::function<void()> target, const char* no_window_line,
                         const char* failure_prefix);

}  // namespace lumastra
