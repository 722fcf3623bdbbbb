#include "platform/linux/x11_connection.hpp"

#include <stdexcept>

#include "platform/desktop/display_errors.hpp"

namespace lumastra::platform {
namespace {

Display* open_display(const std::string& display_name) {
  end_process_on_lost_display();
  const char* name = display_name.empty() ? nullptr : display_name.c_str();
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    throw std::runtime_error("cannot open X display \"" + std::string(XDisplayName(name)) + "\"");
  }
  return display;
}

}  // namespace

X11Connection::X11Connection(const std::string& display_name)
    : display_(open_display(display_name)), error_guard_(display_.get()) {}

// Collects the errors of late requests while the guard still covers this display.
X11Connection::~X11Connection() { XSync(display_.get(), False); }

}  // namespace lumastra::platform
