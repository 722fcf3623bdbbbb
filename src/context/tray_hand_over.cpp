/*
 * Passes a tray command to the UI thread in two steps: a post that checks the main window, then a
 * timer that runs the command after the hand-over delay.
 */
#include "context/tray_hand_over.hpp"

#include <exception>
#include <string>

#include "log/log.hpp"

namespace lumastra {

void hand_over_from_tray(AppContext& context, std::function<void()> target, const char* no_window_line,
                         const char* failure_prefix) {
  try {
    context.ui.post([&context, target = std::move(target), no_window_line, failure_prefix] {
      try {
        if (!context.main_window_exists()) {
          log_line(no_window_line);
          return;
        }
        // An empty target is skipped without a log line.
        if (target) context.ui.after(context.delays.hand_over, target);
      } catch (const std::exception& e) {
        log_line(failure_prefix + std::string(e.what()));
      }
    });
  } catch (const std::exception& e) {
    log_line(failure_prefix + std::string(e.what()));
  }
}

}  // namespace lumastra
