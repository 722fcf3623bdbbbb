/*
 * Watches the root window's children over its own X connection to time when a top-level window
 * with a given title is mapped. The constructor selects SubstructureNotify on the root, so each
 * CreateNotify names a new top-level window. wait_for_map() then selects StructureNotify on that
 * window to receive its MapNotify, and compares titles through title_of(). clear() discards queued
 * events so that a new measurement ignores the windows of earlier ones.
 */
#include "map_watch.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <stdexcept>

namespace bench {
namespace {

// Windows of others vanish at any moment; a request about one that is gone just fails.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

MapWatch::MapWatch() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("cannot open the X display");
  // The handler is set for the whole process, so from here on X errors from any connection in this
  // process are ignored.
  XSetErrorHandler(ignore_errors);
  net_wm_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
  utf8_ = XInternAtom(display_, "UTF8_STRING", False);
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // The round trip puts the root selection in force before any program is started.
  XSync(display_, False);
}

MapWatch::~MapWatch() { XCloseDisplay(display_); }

void MapWatch::clear() {
  // The round trip first brings in every pending event, and the True argument then discards the
  // whole queue.
  XSync(display_, True);
}

std::string MapWatch::title_of(Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // Reads _NET_WM_NAME as UTF8_STRING, up to 1024 32-bit units, first; a window without it falls
  // back to WM_NAME through XFetchName.
  if (XGetWindowProperty(display_, window, net_wm_name_, 0, 1024, False, utf8_, &type, &format, &count,
                         &after, &data) == Success &&
      type == utf8_ && data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (!title.empty()) return title;
  char* name = nullptr;
  if (XFetchName(display_, window, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

bool MapWatch::viewable(Window window) {
  XWindowAttributes attributes{};
  // A failed query, such as one about a window that is already gone, counts as not viewable.
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

Clock::time_point MapWatch::wait_for_map(const std::string& title, Clock::time_point deadline) {
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      // Only direct children of the root count. Selecting StructureNotify on the new window is
      // what later brings its own MapNotify here.
      if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display_)) {
        const Window created = event.xcreatewindow.window;
        XSelectInput(display_, created, StructureNotifyMask);
        // It may have been mapped before we listened.
        if (viewable(created) && title_of(created) == title) return Clock::now();
      } else if (event.type == MapNotify && event.xmap.event == event.xmap.window &&
                 title_of(event.xmap.window) == title) {
        // The root's SubstructureNotify also reports each map with `event` set to the root, so
        // event == window keeps only the window's own report. The title is read at map time
        // because it can be set after creation.
        return Clock::now();
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw std::runtime_error("no window titled '" + title + "' was mapped in time");
    // The extra millisecond makes poll outlast the remaining time, so the next pass either has
    // events or throws.
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
}

}  // namespace bench
