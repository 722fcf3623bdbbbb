#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
// After gtest: Xlib's None and Bool macros would break its templates.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bare_x_server.hpp"
#include "child_process.hpp"
#include "platform/hotkey/linux/xi2_hotkey.hpp"

namespace {

using lumastra::platform::Xi2Hotkey;
using Clock = std::chrono::steady_clock;

// What the handler went through: one span per call, and whether two calls ever overlapped.
class HandlerLog {
 public:
  struct Span {
    Clock::time_point start;
    Clock::time_point end;
  };

  explicit HandlerLog(std::chrono::milliseconds work = {}) : work_(work) {}

  std::function<void()> handler() {
    return [this] {
      const auto start = Clock::now();
      if (running_.exchange(true)) overlapped_ = true;
      std::this_thread::sleep_for(work_);
      running_ = false;
      std::lock_guard lock(mutex_);
      spans_.push_back({start, Clock::now()});
    };
  }

  int calls() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(spans_.size());
  }
  std::vector<Span> spans() const {
    std::lock_guard lock(mutex_);
    return spans_;
  }
  bool overlapped() const { return overlapped_; }

  // The count once `expected` calls have come and a pause has passed in which a press
  // delivered twice would have shown.
  int settled_calls(int expected) const {
    eventually([&] { return calls() >= expected; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return calls();
  }

 private:
  std::chrono::milliseconds work_;
  mutable std::mutex mutex_;
  std::vector<Span> spans_;
  std::atomic<bool> running_ = false;
  std::atomic<bool> overlapped_ = false;
};

// Presses and releases each key (xdotool names: "Print", "shift+Print", "a") in turn, on
// $DISPLAY unless another display is named.
void press(const std::vector<std::string>& keys, const std::string& display = {}) {
  std::vector<std::string> argv{"xdotool", "key"};
  if (!display.empty()) argv.insert(argv.begin(), {"env", "DISPLAY=" + display});
  argv.insert(argv.end(), keys.begin(), keys.end());
  ASSERT_EQ(run_command(argv).exit_code, 0);
}

// A test's own X client, waiting for its events with a limit.
class Client {
 public:
  explicit Client(const std::string& display_name = {})
      : display_(XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str())) {
    if (display_ == nullptr) throw std::runtime_error("no display");
  }
  ~Client() { XCloseDisplay(display_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }

  // Waits for a key press of `keysym` reported to this client.
  bool receives_key_press(KeySym keysym) {
    XEvent event;
    while (next_event(event)) {
      if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == keysym) return true;
    }
    return false;
  }

  bool next_event(XEvent& event, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    while (XPending(display_) == 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd readable{ConnectionNumber(display_), POLLIN, 0};
      if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
    }
    XNextEvent(display_, &event);
    return true;
  }

 private:
  Display* display_;
};

// A window of another client that holds the keyboard focus.
class FocusedWindow : public Client {
 public:
  explicit FocusedWindow(const std::string& display_name)
      : Client(display_name),
        window_(XCreateSimpleWindow(display(), root(), 100, 100, 300, 200, 0, 0, 0xffffff)) {
    XSelectInput(display(), window_, KeyPressMask | StructureNotifyMask);
    XMapWindow(display(), window_);
    XEvent event;
    while (next_event(event) && event.type != MapNotify) {
    }
    // The window manager may move the focus while it settles the new window.
    eventually([this] {
      XSetInputFocus(display(), window_, RevertToPointerRoot, CurrentTime);
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display(), &focus, &revert);
      return focus == window_;
    });
  }

 private:
  Window window_;
};

std::vector<KeyCode> print_keycodes(Display* display) {
  int min_keycode = 0;
  int max_keycode = 0;
  XDisplayKeycodes(display, &min_keycode, &max_keycode);
  std::vector<KeyCode> keycodes;
  for (int keycode = min_keycode; keycode <= max_keycode; ++keycode) {
    if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0) == XK_Print) {
      keycodes.push_back(static_cast<KeyCode>(keycode));
    }
  }
  return keycodes;
}

// Another program that grabs Print for itself, as a screenshot tool does.
class PrintGrabber : public Client {
 public:
  explicit PrintGrabber(const std::string& display_name) : Client(display_name) {
    XSelectInput(display(), root(), KeyPressMask);
    for (KeyCode keycode : print_keycodes(display())) {
      XGrabKey(display(), keycode, AnyModifier, root(), True, GrabModeAsync, GrabModeAsync);
    }
    XSync(display(), False);
  }
};

// Moves the Print keysym from its keycodes to a spare one and puts F13 in its place. The
// server's whole keymap is saved first and put back when the object goes: a core mapping
// written back would lose the keymap's own key types.
class MovedPrintKey : public Client {
 public:
  MovedPrintKey() {
    if (run_command({"xkbcomp", "-xkb", getenv("DISPLAY"), saved_.path}).exit_code != 0) {
      throw std::runtime_error("cannot save the keymap");
    }
    for (KeyCode keycode : print_keycodes(display())) set(keycode, XK_F13);
    set(spare_keycode(), XK_Print);
    XSync(display(), False);
  }
  ~MovedPrintKey() {
    EXPECT_EQ(run_command({"xkbcomp", saved_.path, getenv("DISPLAY")}).exit_code, 0);
  }

 private:
  struct TempFile {
    TempFile() {
      const int fd = mkstemp(path);
      if (fd >= 0) close(fd);
    }
    ~TempFile() { unlink(path); }
    char path[32] = "/tmp/lumastra-keymap-XXXXXX";
  };

  KeyCode spare_keycode() {
    int min_keycode = 0;
    int max_keycode = 0;
    XDisplayKeycodes(display(), &min_keycode, &max_keycode);
    for (int keycode = max_keycode; keycode > min_keycode; --keycode) {
      if (XkbKeycodeToKeysym(display(), static_cast<KeyCode>(keycode), 0, 0) == NoSymbol) {
        return static_cast<KeyCode>(keycode);
      }
    }
    throw std::runtime_error("no spare keycode");
  }

  void set(KeyCode keycode, KeySym keysym) {
    XChangeKeyboardMapping(display(), keycode, 1, &keysym, 1);
  }

  TempFile saved_;
};

TEST(HotkeyTest, EachPressOfPrintCallsTheHandlerOnce) {
  HandlerLog log;
  Xi2Hotkey hotkey;
  hotkey.listen_print_screen(log.handler());

  press({"Print"});
  EXPECT_EQ(log.settled_calls(1), 1);
  press({"Print", "Print"});
  EXPECT_EQ(log.settled_calls(3), 3);
}

// The test desktop's window manager grabs Print for itself; this display has no grabs.
TEST(HotkeyTest, TheFocusedWindowOfAnotherClientStillReceivesTheKey) {
  const BareXServer server;
  FocusedWindow window(server.display());
  HandlerLog log;
  Xi2Hotkey hotkey(server.display());
  hotkey.listen_print_screen(log.handler());

  press({"Print"}, server.display());
  EXPECT_TRUE(window.receives_key_press(XK_Print));
  EXPECT_EQ(log.settled_calls(1), 1);
}

TEST(HotkeyTest, HearsTheKeyWhileAnotherProgramHoldsAGrabOnIt) {
  const BareXServer server;
  PrintGrabber grabber(server.display());
  HandlerLog log;
  Xi2Hotkey hotkey(server.display());
  hotkey.listen_print_screen(log.handler());

  press({"Print"}, server.display());
  EXPECT_TRUE(grabber.receives_key_press(XK_Print));
  EXPECT_EQ(log.settled_calls(1), 1);
}

TEST(HotkeyTest, PressesDuringASlowHandlerAreServedInTurnAfterIt) {
  HandlerLog log(std::chrono::milliseconds(400));
  Xi2Hotkey hotkey;
  hotkey.listen_print_screen(log.handler());

  press({"Print", "Print", "Print"});
  ASSERT_EQ(log.settled_calls(3), 3);
  EXPECT_FALSE(log.overlapped());
  const auto spans = log.spans();
  for (std::size_t i = 1; i < spans.size(); ++i) {
    EXPECT_GE(spans[i].start, spans[i - 1].end) << "call " << i;
  }
}

// Runs xdotool with `commands` (such as {"keydown", "shift", "key", "Print"}) on $DISPLAY.
void xdotool(const std::vector<std::string>& commands) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), commands.begin(), commands.end());
  ASSERT_EQ(run_command(argv).exit_code, 0);
}

struct KeyCase {
  const char* name;
  std::vector<std::string> commands;  // xdotool's
  int calls;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class HotkeyKeyTest : public testing::TestWithParam<KeyCase> {};

// Each case ends with a plain Print, once every key is up again: once that has been served, so
// have the keys before it, and it shows that a chord leaves nothing behind.
TEST_P(HotkeyKeyTest, CallsTheHandlerForPrintAloneOnly) {
  HandlerLog log;
  Xi2Hotkey hotkey;
  hotkey.listen_print_screen(log.handler());

  std::vector<std::string> commands = GetParam().commands;
  commands.insert(commands.end(), {"key", "Print"});
  xdotool(commands);
  EXPECT_EQ(log.settled_calls(GetParam().calls + 1), GetParam().calls + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HotkeyKeyTest,
    testing::Values(
        KeyCase{"Print", {"key", "Print"}, 1},
        KeyCase{"ShiftPrint", {"key", "shift+Print"}, 0},
        KeyCase{"CtrlPrint", {"key", "ctrl+Print"}, 0},
        KeyCase{"AltPrint", {"key", "alt+Print"}, 0},
        KeyCase{"SuperPrint", {"key", "super+Print"}, 0},
        KeyCase{"CtrlAltPrint", {"key", "ctrl+alt+Print"}, 0},
        KeyCase{"RightHandModifiers", {"key", "Shift_R+Print", "Control_R+Print"}, 0},
        KeyCase{"PrintsWhileShiftIsHeld", {"keydown", "shift", "key", "Print", "Print", "keyup", "shift"}, 0},
        KeyCase{"ShiftLetGoOfWhilePrintIsDown", {"keydown", "shift", "keydown", "Print", "keyup", "shift", "keyup", "Print"}, 0},
        KeyCase{"PrintBetweenChords", {"key", "alt+Print", "Print", "shift+Print"}, 1},
        KeyCase{"WhileALetterIsHeld", {"keydown", "a", "key", "Print", "keyup", "a"}, 1},
        KeyCase{"OtherKeys", {"key", "a", "F12", "shift+a", "Return", "Escape"}, 0},
        KeyCase{"ModifiersAlone", {"key", "shift", "ctrl", "alt", "super"}, 0}),
    [](const testing::TestParamInfo<KeyCase>& test) { return std::string(test.param.name); });

// A modifier already down when listening starts has no press to be seen by.
TEST(HotkeyTest, AModifierHeldBeforeListeningStartsCountsAsHeld) {
  xdotool({"keydown", "shift"});
  HandlerLog log;
  Xi2Hotkey hotkey;
  hotkey.listen_print_screen(log.handler());
  xdotool({"key", "Print", "keyup", "shift", "key", "Print"});
  EXPECT_EQ(log.settled_calls(1), 1);
}

TEST(HotkeyTest, FollowsTheKeyToAnotherKeycodeWhenTheMappingChanges) {
  HandlerLog log;
  Xi2Hotkey hotkey;
  hotkey.listen_print_screen(log.handler());
  MovedPrintKey moved;

  press({"Print"});
  ASSERT_TRUE(eventually([&] { return log.calls() >= 1; }));
  // F13 now sits on the keycodes that carried Print when the listener started.
  press({"F13", "Print"});
  EXPECT_EQ(log.settled_calls(2), 2);
}

TEST(HotkeyTest, AFailingHandlerDoesNotEndTheListener) {
  std::atomic<int> calls = 0;
  Xi2Hotkey hotkey;
  hotkey.listen_print_screen([&] {
    if (++calls == 1) throw std::runtime_error("first press fails");
  });

  press({"Print"});
  ASSERT_TRUE(eventually([&] { return calls >= 1; }));
  press({"Print"});
  EXPECT_TRUE(eventually([&] { return calls >= 2; }));
}

TEST(HotkeyTest, EndsWhileAHandlerRunsAndCallsNothingAfterwards) {
  HandlerLog log(std::chrono::milliseconds(300));
  auto hotkey = std::make_unique<Xi2Hotkey>();
  hotkey->listen_print_screen(log.handler());

  press({"Print", "Print", "Print"});
  ASSERT_TRUE(eventually([&] { return log.calls() >= 1; }));
  hotkey.reset();
  const int calls_at_end = log.calls();
  EXPECT_EQ(log.settled_calls(calls_at_end), calls_at_end);
}

TEST(HotkeyTest, ListeningFailsWithTheReasonWithoutADisplay) {
  try {
    Xi2Hotkey(":4242").listen_print_screen([] {});
    FAIL() << "listening succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(":4242"), std::string::npos) << e.what();
  }

  const std::string display = getenv("DISPLAY");
  unsetenv("DISPLAY");
  EXPECT_THROW(Xi2Hotkey().listen_print_screen([] {}), std::runtime_error);
  setenv("DISPLAY", display.c_str(), 1);
}

TEST(HotkeyTest, ListensOnlyOnce) {
  Xi2Hotkey hotkey;
  hotkey.listen_print_screen([] {});
  EXPECT_THROW(hotkey.listen_print_screen([] {}), std::logic_error);
}

}  // namespace
