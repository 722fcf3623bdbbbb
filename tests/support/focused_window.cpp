/*
 * Opens a private X connection, maps a plain window listening for key presses and structure
 * changes, waits for its MapNotify and then forces the input focus onto it. receives_key_press
 * reads that same connection through the same bounded wait, dropping events that are not the
 * wanted key.
 */
#include "focused_window.hpp"

#include <poll.h>

#include <chrono>
#include <stdexcept>

#include "child_process.hpp"
// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct FocusedXWindow::Connection {
  Display* display = nullptr;
  Window window = 0;

  bool next_event(XEvent& event, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // XPending comes first because Xlib may already hold events read off the socket, which poll
    // would never report; each wakeup rechecks with the time left.
    while (XPending(display) == 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable{ConnectionNumber(display), POLLIN, 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
    }
    XNextEvent(display, &event);
    return true;
  }
};

FocusedXWindow::FocusedXWindow(const std::string& display_name) : connection_(std::make_unique<Connection>()) {
  Connection& c = *connection_;
  c.display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (c.display == nullptr) throw std::runtime_error("no display");
  c.window = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 100, 100, 300, 200, 0, 0, 0x336699);
  XSelectInput(c.display, c.window, KeyPressMask | StructureNotifyMask);
  XMapWindow(c.display, c.window);
  XEvent event;
  // Setting focus on an unmapped window is an X error, so the MapNotify is awaited first; after 10
  // s without it, focus is tried anyway.
  while (c.next_event(event, std::chrono::seconds(10)) && event.type != MapNotify) {
  }
  // The window manager may move the focus while it settles the new window.
  eventually([&c] {
    // Retried every 50 ms for up to 10 s; the constructor does not fail if the focus never sticks.
    XSetInputFocus(c.display, c.window, RevertToPointerRoot, CurrentTime);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(c.display, &focus, &revert);
    return focus == c.window;
  });
}

// Closing the connection also destroys the window, since it belongs to that connection.
FocusedXWindow::~FocusedXWindow() { XCloseDisplay(connection_->display); }

bool FocusedXWindow::receives_key_press(unsigned long keysym) {
  XEvent event;
  // Index 0 is the unshifted keysym; other events are consumed and dropped, and the 10 s restart
  // with each event, so the limit is on a silence.
  while (connection_->next_event(event, std::chrono::seconds(10)))
    if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == keysym) return true;
  return false;
}
