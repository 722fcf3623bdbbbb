#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
// After gtest: Xlib's None and Bool macros would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "clipboard_peers.hpp"
#include "platform/clipboard/linux/x11_clipboard.hpp"

namespace {

using lumastra::platform::X11Clipboard;
using namespace std::chrono_literals;

std::vector<std::string> xclip_targets() {
  std::vector<std::string> targets;
  std::istringstream lines(xclip_read("TARGETS").value_or(""));
  for (std::string line; std::getline(lines, line);) targets.push_back(line);
  return targets;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A bare X client that asks for the clipboard the way a toolkit does, to see what the
// owner answers where xclip would hide it (an INCR announcement, a MULTIPLE reply).
class Requestor {
 public:
  struct Reply {
    std::string type;
    std::string bytes;  // format-8 data as is
    std::vector<Atom> atoms;  // format-32 data
  };

  Requestor()
      : display_(XOpenDisplay(nullptr)),
        window_(XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0)) {}
  ~Requestor() {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  Requestor(const Requestor&) = delete;
  Requestor& operator=(const Requestor&) = delete;

  Atom atom(const std::string& name) { return XInternAtom(display_, name.c_str(), False); }

  // Converts CLIPBOARD to `target` into `property`; nothing when the owner refused. Throws
  // when the owner does not answer: a silent owner fails the test instead of hanging it.
  std::optional<Reply> convert(const std::string& target, Atom property) {
    XConvertSelection(display_, atom("CLIPBOARD"), atom(target), property, window_, CurrentTime);
    XEvent event;
    if (!next_event(SelectionNotify, event, 10s)) {
      throw std::runtime_error("the clipboard owner did not answer a request for " + target);
    }
    if (event.xselection.property == None) return std::nullopt;
    return read(property);
  }

  // While the server is grabbed it serves this client alone: every other client stalls.
  void grab_server() {
    XGrabServer(display_);
    XSync(display_, False);
  }
  void ungrab_server() {
    XUngrabServer(display_);
    XSync(display_, False);
  }
  // Takes the clipboard with this window, which answers no request: enough to see who owns it.
  void take_clipboard() {
    XSetSelectionOwner(display_, atom("CLIPBOARD"), window_, CurrentTime);
    XSync(display_, False);
  }
  bool owns_clipboard() { return XGetSelectionOwner(display_, atom("CLIPBOARD")) == window_; }

  void write_atoms(Atom property, const std::string& type, const std::vector<Atom>& atoms) {
    XChangeProperty(display_, window_, property, atom(type), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
  }

  Reply read(Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, window_, property, 0, 1 << 20, False, AnyPropertyType, &type,
                       &format, &count, &remaining, &data);
    Reply reply;
    if (type != None) {
      char* name = XGetAtomName(display_, type);
      reply.type = name;
      XFree(name);
    }
    if (format == 8) reply.bytes.assign(reinterpret_cast<char*>(data), count);
    if (format == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      reply.atoms.assign(atoms, atoms + count);
    }
    XFree(data);
    return reply;
  }

 private:
  // The next event of `type`, dropping the others, or false when none came within `limit`.
  bool next_event(int type, XEvent& event, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    XFlush(display_);
    for (;;) {
      while (XPending(display_) > 0) {
        XNextEvent(display_, &event);
        if (event.type == type) return true;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pollfd readable{ConnectionNumber(display_), POLLIN, 0};
      poll(&readable, 1, static_cast<int>(left.count()));
    }
  }

  Display* display_;
  Window window_;
};

struct TextCase {
  const char* name;
  std::string text;
  std::optional<std::string> latin1;  // what STRING yields, when the text fits Latin-1
};

class ClipboardTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ClipboardTextTest, ReadsBackExactlyInEveryTextTarget) {
  const TextCase& c = GetParam();
  X11Clipboard clipboard;
  ASSERT_TRUE(clipboard.set_text(c.text));

  EXPECT_EQ(xclip_read(), c.text);
  EXPECT_EQ(run_command({"xclip", "-o", "-selection", "clipboard"}).output, c.text);
  EXPECT_EQ(xclip_read("text/plain;charset=utf-8"), c.text);
  EXPECT_EQ(xclip_read("TEXT"), c.text);

  const auto targets = xclip_targets();
  for (const char* target : {"TARGETS", "UTF8_STRING", "TEXT", "text/plain;charset=utf-8"}) {
    EXPECT_TRUE(contains(targets, target)) << target;
  }
  EXPECT_EQ(contains(targets, "STRING"), c.latin1.has_value());
  if (c.latin1) {
    EXPECT_EQ(xclip_read("STRING"), c.latin1);
  } else {
    EXPECT_EQ(xclip_read("STRING"), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ClipboardTextTest,
    testing::Values(
        TextCase{"TurkishEmojiLines",
                 "Çağrı İşık ğüşıöç\nhttps://i.example/a.png 📋🚀\r\nson satır\n",
                 std::nullopt},
        TextCase{"Latin1", "café über Ça\nnaïve\t½",
                 std::string("caf\xe9 \xfc" "ber \xc7" "a\nna\xefve\t\xbd")},
        TextCase{"Ascii", "https://i.example/x.png", std::string("https://i.example/x.png")}),
    [](const testing::TestParamInfo<TextCase>& test) { return std::string(test.param.name); });

TEST(ClipboardTest, LargeTextGoesThroughIncrementalTransfer) {
  std::string text;
  while (text.size() < (1u << 20)) {
    text += "satır " + std::to_string(text.size()) + " ğüşİ 🚀\n";
  }
  X11Clipboard clipboard;
  ASSERT_TRUE(clipboard.set_text(text));

  Requestor requestor;
  const auto announced = requestor.convert("UTF8_STRING", requestor.atom("PROBE"));
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->type, "INCR");

  const auto read_back = xclip_read();
  ASSERT_TRUE(read_back);
  EXPECT_EQ(read_back->size(), text.size());
  EXPECT_TRUE(*read_back == text);
}

TEST(ClipboardTest, AnswersMultipleAndRefusesWhatItCannotConvert) {
  X11Clipboard clipboard;
  ASSERT_TRUE(clipboard.set_text("ğ 🚀"));

  Requestor requestor;
  const Atom pairs = requestor.atom("PAIRS");
  const Atom first = requestor.atom("FIRST");
  const Atom second = requestor.atom("SECOND");
  const Atom third = requestor.atom("THIRD");
  requestor.write_atoms(pairs, "ATOM_PAIR",
                        {requestor.atom("UTF8_STRING"), first, XA_STRING, second,
                         requestor.atom("image/png"), third});
  const auto reply = requestor.convert("MULTIPLE", pairs);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->atoms, (std::vector<Atom>{requestor.atom("UTF8_STRING"), first, XA_STRING,
                                             None, requestor.atom("image/png"), None}));
  EXPECT_EQ(requestor.read(first).bytes, "ğ 🚀");
}

TEST(ClipboardTest, TakesTheClipboardBackAfterAnotherClientTookIt) {
  X11Clipboard clipboard;
  ASSERT_TRUE(clipboard.set_text("ours"));

  // -quiet keeps xclip in the foreground, serving until it loses the clipboard.
  ChildProcess other({"xclip", "-i", "-selection", "clipboard", "-quiet"}, "theirs");
  ASSERT_TRUE(eventually([] { return xclip_read() == "theirs"; }));

  ASSERT_TRUE(clipboard.set_text("ours again"));
  EXPECT_EQ(xclip_read(), "ours again");
  EXPECT_TRUE(other.wait_for_exit(std::chrono::seconds(10)));
}

// The caller of a set_text that timed out has put the text elsewhere (the toolkit's
// clipboard): the request it gave up on must not take the clipboard from there later.
TEST(ClipboardTest, ATextGivenUpOnNeverTakesTheClipboardLater) {
  auto clipboard = std::make_unique<X11Clipboard>();
  ASSERT_TRUE(clipboard->set_text("önceki"));

  Requestor fallback;
  fallback.grab_server();
  EXPECT_FALSE(clipboard->set_text("bayat"));
  fallback.take_clipboard();
  fallback.ungrab_server();
  // The owner thread gets its server's answer now; once it has ended it has dealt with it.
  clipboard.reset();
  EXPECT_TRUE(fallback.owns_clipboard());
}

TEST(ClipboardTest, ClipboardManagerKeepsTheTextAfterTheFacilityEnds) {
  ClipboardManager manager;
  ASSERT_TRUE(manager.ready());

  const std::string text = "kalıcı 📋\nhttps://i.example/a.png";
  {
    X11Clipboard clipboard;
    ASSERT_TRUE(clipboard.set_text(text));
  }
  EXPECT_EQ(xclip_read(), text);
}

TEST(ClipboardTest, UnavailableWithoutADisplay) {
  EXPECT_FALSE(X11Clipboard(":4242").set_text("x"));

  const std::string display = getenv("DISPLAY");
  unsetenv("DISPLAY");
  const bool taken = X11Clipboard().set_text("x");
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_FALSE(taken);
}

}  // namespace
