// The handler for a broken X connection, shared by every connection of the process.
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "base/process.hpp"
#include "platform/desktop/display_errors.hpp"

namespace lumastra::platform {
namespace {

// Xlib ends the process with exit() when a connection breaks, from the thread that noticed:
// with the toolkit's, the clipboard's, the hotkey's and the capture's connections, two threads
// could run the exit handlers at once and crash.
std::atomic_flag ending = ATOMIC_FLAG_INIT;

// Xlib ends the process itself if this returns: it never does.
[[noreturn]] int on_lost_display(Display* display) {
  if (!ending.test_and_set()) {
    std::fprintf(stderr, "X server connection lost (%s): ending\n", DisplayString(display));
    end_process_now(1);
  }
  for (;;) ::pause();
}

}  // namespace

void end_process_on_lost_display() {
  static std::once_flag installed;
  std::call_once(installed, [] { XSetIOErrorHandler(on_lost_display); });
}

}  // namespace lumastra::platform
