/*
 * Registers a GoogleTest listener that, as each test starts, opens its own X connection and polls
 * the window manager's client list every 20 ms for up to 5 s until it is empty. Without DISPLAY or
 * a reachable server the test starts at once, and a list that never empties only delays it by the
 * 5 s.
 */
#include "desktop_settle.hpp"

// GoogleTest first: Xlib defines None, a name GoogleTest uses.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace lumastra::test {
namespace {

// The number of windows the window manager lists; 0 without a window manager.
unsigned long managed_windows(Display* display) {
  // True asks only for an existing atom: if no window manager ever created it, there is nothing to
  // count and the answer is 0.
  const Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", True);
  if (client_list == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  // Reads at most 4096 32-bit items, so up to 4096 windows; count is the number received, so a
  // longer list still counts as nonzero.
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), client_list, 0, 4096, False,
                                        XA_WINDOW, &type, &format, &count, &remaining, &data);
  // Freed before the checks so that no return path keeps the reply.
  if (data != nullptr) XFree(data);
  return status == Success && type == XA_WINDOW ? count : 0;
}

class SettledDesktop : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    if (std::getenv("DISPLAY") == nullptr) return;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (managed_windows(display) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    XCloseDisplay(display);
  }
};

}  // namespace

void wait_for_a_settled_desktop_before_each_test() {
  // GoogleTest's listener list takes ownership of the listener and deletes it.
  testing::UnitTest::GetInstance()->listeners().Append(new SettledDesktop);
}

}  // namespace lumastra::test
