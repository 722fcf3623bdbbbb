#include "platform/linux/x11_error_guard.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/display_errors.hpp"

namespace lumastra::platform {
namespace {

std::mutex guarded_mutex;
std::vector<Display*> guarded_displays;

bool is_guarded(Display* display) {
  std::lock_guard lock(guarded_mutex);
  return std::find(guarded_displays.begin(), guarded_displays.end(), display) !=
         guarded_displays.end();
}

// In Xlib's words, as its own fatal handler would have put it; the texts come from its local
// error database, so no request goes out from inside the handler.
void report(Display* display, const XErrorEvent& error) {
  char what[128] = "";
  XGetErrorText(display, error.error_code, what, sizeof what);
  char request[64] = "";
  const std::string code = std::to_string(error.request_code);
  XGetErrorDatabaseText(display, "XRequest", code.c_str(), code.c_str(), request, sizeof request);
  std::fprintf(stderr, "X protocol error on %s: %s, request %s, resource 0x%lx: going on\n",
               DisplayString(display), what, request, error.resourceid);
}

// Xlib's default handler ends the process on any protocol error. A window that another client
// destroyed, or a drag source gone right after its drop, is no reason to end: only a broken
// connection is, and that goes through the I/O error handler.
int on_x_error(Display* display, XErrorEvent* error) {
  if (!is_guarded(display)) report(display, *error);
  return 0;
}

}  // namespace

// Before the toolkit opens its display: the toolkit hands the errors it does not claim itself
// to the handler it found installed, which is then ours, never Xlib's fatal one.
void survive_display_protocol_errors() {
  static std::once_flag installed;
  std::call_once(installed, [] { XSetErrorHandler(on_x_error); });
}

X11ErrorGuard::X11ErrorGuard(Display* display) : display_(display) {
  survive_display_protocol_errors();
  std::lock_guard lock(guarded_mutex);
  guarded_displays.push_back(display_);
}

X11ErrorGuard::~X11ErrorGuard() {
  std::lock_guard lock(guarded_mutex);
  std::erase(guarded_displays, display_);
}

}  // namespace lumastra::platform
