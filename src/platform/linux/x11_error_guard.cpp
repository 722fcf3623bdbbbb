#include "platform/linux/x11_error_guard.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace lumastra::platform {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

std::mutex guarded_mutex;
std::vector<Display*> guarded_displays;
std::atomic<ErrorHandler> previous_handler = nullptr;

bool is_guarded(Display* display) {
  std::lock_guard lock(guarded_mutex);
  return std::find(guarded_displays.begin(), guarded_displays.end(), display) !=
         guarded_displays.end();
}

int on_x_error(Display* display, XErrorEvent* error) {
  ErrorHandler previous = previous_handler.load();
  // The handler can fire on another thread before XSetErrorHandler has handed back the
  // previous one; such an error is dropped rather than followed into a null handler.
  if (is_guarded(display) || previous == nullptr) return 0;
  return previous(display, error);
}

// Installed once and never removed: a handler set later (the toolkit's) keeps ours as the
// one it passes unknown displays to, so taking ours out would break its chain.
void install_handler_once() {
  static std::once_flag installed;
  std::call_once(installed, [] { previous_handler = XSetErrorHandler(on_x_error); });
}

}  // namespace

X11ErrorGuard::X11ErrorGuard(Display* display) : display_(display) {
  install_handler_once();
  std::lock_guard lock(guarded_mutex);
  guarded_displays.push_back(display_);
}

X11ErrorGuard::~X11ErrorGuard() {
  std::lock_guard lock(guarded_mutex);
  std::erase(guarded_displays, display_);
}

}  // namespace lumastra::platform
