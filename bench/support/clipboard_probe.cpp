/*
 * Acts as a CLIPBOARD owner and reader over its own X connection and an unmapped 1x1 window.
 * take() claims the selection with a timestamp got from server_time(). wait_until_taken() then
 * answers SelectionRequest events with the marker until a SelectionClear shows another client has
 * taken over. read() asks the new owner for UTF8_STRING into a private property on the window. All
 * waiting with a deadline goes through next_event(), which blocks in poll() on the connection's
 * socket.
 */
#include "clipboard_probe.hpp"

#include <X11/Xatom.h>
#include <poll.h>

#include <stdexcept>

namespace bench {

// PropertyChangeMask on this window is what lets server_time() receive the PropertyNotify caused
// by its own append.
ClipboardProbe::ClipboardProbe() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("cannot open the X display");
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display_, window_, PropertyChangeMask);
  clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
  utf8_ = XInternAtom(display_, "UTF8_STRING", False);
  // This one property on this window serves both the timestamp append and the target of read().
  property_ = XInternAtom(display_, "LUMASTRA_BENCH_CLIPBOARD", False);
}

ClipboardProbe::~ClipboardProbe() {
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

// A zero-length append makes the server report its time in a PropertyNotify.
Time ClipboardProbe::server_time() {
  // XWindowEvent blocks until the matching event arrives; no deadline applies to this wait.
  XChangeProperty(display_, window_, property_, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  XWindowEvent(display_, window_, PropertyChangeMask, &event);
  return event.xproperty.time;
}

void ClipboardProbe::take(const std::string& marker) {
  marker_ = marker;
  // XSetSelectionOwner returns no result, so the owner is read back to tell whether the claim
  // held.
  XSetSelectionOwner(display_, clipboard_, window_, server_time());
  if (XGetSelectionOwner(display_, clipboard_) != window_)
    throw std::runtime_error("the X server refused the clipboard to the bench");
}

bool ClipboardProbe::next_event(XEvent& event, Clock::time_point deadline) {
  // Events already in Xlib's queue are taken first, and the loop waits only when the queue is
  // empty. The extra millisecond makes poll outlast the remaining time, so the next check finds
  // the deadline spent instead of waiting again for a fraction of a millisecond.
  while (XPending(display_) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
  XNextEvent(display_, &event);
  return true;
}

// Whoever asks while the marker is ours gets it as UTF8_STRING and nothing else.
void ClipboardProbe::answer(const XSelectionRequestEvent& request) {
  // A SelectionNotify whose property is None is a refusal. Any target other than UTF8_STRING, or a
  // request without a property, is refused.
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = None;
  if (request.target == utf8_ && request.property != None) {
    XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(marker_.data()), static_cast<int>(marker_.size()));
    reply.xselection.property = request.property;
  }
  // An event mask of 0 delivers the reply to the client that created the requestor window,
  // whatever events that client selected.
  XSendEvent(display_, request.requestor, False, 0, &reply);
  XFlush(display_);
}

bool ClipboardProbe::wait_until_taken(Clock::time_point deadline) {
  XEvent event;
  while (next_event(event, deadline)) {
    // Requests keep being answered while waiting, so a client that reads the clipboard before
    // taking it is served. The loop returns true only on a SelectionClear for CLIPBOARD.
    if (event.type == SelectionRequest) answer(event.xselectionrequest);
    if (event.type == SelectionClear && event.xselectionclear.selection == clipboard_) return true;
  }
  return false;
}

std::optional<std::string> ClipboardProbe::read(Clock::time_point deadline) {
  // The old value is deleted first so that a stale property is never taken for the answer.
  XDeleteProperty(display_, window_, property_);
  XConvertSelection(display_, clipboard_, utf8_, property_, window_, CurrentTime);
  XFlush(display_);
  XEvent event;
  while (next_event(event, deadline)) {
    // Other event types and notifications for other windows are skipped, and the wait goes on
    // until the deadline.
    if (event.type != SelectionNotify || event.xselection.requestor != window_) continue;
    if (event.xselection.property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Up to 1 << 16 32-bit units (256 KiB) are read, and the True argument deletes the property in
    // the same request.
    XGetWindowProperty(display_, window_, property_, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    std::optional<std::string> text;
    // Only an 8-bit UTF8_STRING is accepted; an owner that answers with another type yields
    // nothing.
    if (type == utf8_ && format == 8) text = std::string(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return text;
  }
  return std::nullopt;
}

}  // namespace bench
