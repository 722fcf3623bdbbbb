/*
 * Measures how a window behaves while the program works, using a thread with its own X connection.
 * The thread finds the window manager's client window above the given toolkit window. At each
 * period it sends that window a _NET_WM_PING with a new stamp and records when it was sent.
 * Answers come back as client messages on the root window; each one that matches a stamp updates
 * answers and longest_wait. At the same moments it hashes the sampled window's pixels and counts
 * changes, publishing the count through the atomic changes_. stop sets the flag, joins, and only
 * then returns findings_, so that struct is never read while the thread runs.
 */
#include "responsiveness_probe.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The top-level that the window manager manages: the first ancestor carrying WM_PROTOCOLS.
Window client_window_of(Display* display, Window window) {
  // Walks up with XQueryTree until a window carries WM_PROTOCOLS with at least one atom; if the
  // root is reached or a query fails, the given window is returned.
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  for (Window current = window;;) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, current, protocols, 0, 16, False, XA_ATOM, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
      XFree(data);
      if (items > 0) return current;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return window;
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    current = parent;
  }
}

// A digest of the window's pixels, if it can be read (it may be unmapped).
std::optional<std::size_t> pixels_of(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  // FNV-1a over every pixel value: xor, then multiply by the 64-bit FNV prime.
  std::size_t digest = 1469598103934665603ull;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) digest = (digest ^ XGetPixel(image, x, y)) * 1099511628211ull;
  XDestroyImage(image);
  return digest;
}

// Windows may vanish or unmap between calls; swallowing errors keeps Xlib's default handler from
// ending the process.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

ResponsivenessProbe::ResponsivenessProbe(std::uint64_t toolkit_window, std::uint64_t sampled,
                                         std::chrono::milliseconds every)
    : thread_([this, toolkit_window, sampled, every] { run(toolkit_window, sampled, every); }) {}

ResponsivenessProbe::~ResponsivenessProbe() { stop(); }

ResponsivenessProbe::Findings ResponsivenessProbe::stop() {
  // A second stop finds the thread already joined and returns the same findings.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  return findings_;
}

void ResponsivenessProbe::run(std::uint64_t toolkit_window, std::uint64_t sampled, std::chrono::milliseconds every) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("no display for the probe");
  XSetErrorHandler(ignore_errors);
  const Window root = DefaultRootWindow(display);
  // Answers go to the root window, as to a window manager.
  XSelectInput(display, root, SubstructureNotifyMask);
  const Window client = client_window_of(display, static_cast<Window>(toolkit_window));
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  std::map<long, Clock::time_point> waiting;
  // Stamps start at 1000000 and go up by one; they are the keys that match answers to pings.
  long next_stamp = 1'000'000;
  std::optional<std::size_t> last_pixels;
  Clock::time_point next_ping = Clock::now();
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    if (now >= next_ping) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = client;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(ping);
      event.xclient.data.l[1] = next_stamp;
      event.xclient.data.l[2] = static_cast<long>(client);
      XSendEvent(display, client, False, NoEventMask, &event);
      XFlush(display);
      waiting[next_stamp++] = now;
      ++findings_.pings;
      next_ping = now + every;
      const std::optional<std::size_t> pixels = pixels_of(display, static_cast<Window>(sampled));
      // Only two readable samples are compared; an unreadable one keeps the previous sample, so a
      // change across an unmapped gap still counts.
      if (pixels && last_pixels && *pixels != *last_pixels) changes_ = ++findings_.changes;
      if (pixels) last_pixels = pixels;
    }
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      // Every event is drained, but only ping answers are used.
      if (event.type != ClientMessage || event.xclient.message_type != protocols ||
          static_cast<Atom>(event.xclient.data.l[0]) != ping)
        continue;
      const auto found = waiting.find(event.xclient.data.l[1]);
      // Unknown stamps, such as repeated answers, are ignored.
      if (found == waiting.end()) continue;
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - found->second);
      findings_.longest_wait = std::max(findings_.longest_wait, waited);
      ++findings_.answers;
      waiting.erase(found);
    }
    // Waits until the next ping is due or X traffic arrives, and never less than 1 ms, so a late
    // ping does not cause a busy loop.
    pollfd watched{ConnectionNumber(display), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_ping - Clock::now());
    ::poll(&watched, 1, static_cast<int>(std::max<long long>(1, left.count())));
  }
  // Pings never answered count their wait up to now, so a hung window still shows in longest_wait.
  for (const auto& [stamp, sent] : waiting)
    findings_.longest_wait =
        std::max(findings_.longest_wait, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent));
  XCloseDisplay(display);
}
