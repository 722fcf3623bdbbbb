// The clipboard owner against a hostile client on a real X server ($DISPLAY): the input is a
// script of the client's moves, among them MULTIPLE lists of any format and size, requests
// for any target and property, INCR transfers abandoned or read out of order, and windows
// that vanish mid-transfer. Each run starts a fresh owner holding a text from the input,
// large enough for INCR when the script asks.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard/linux/x11_selection_owner.hpp"

namespace {

using lumastra::platform::SelectionOwner;

class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <class T>
  T pick(const std::vector<T>& choices) { return choices[byte() % choices.size()]; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The client's errors are the point of the exercise: they are dropped, not fatal.
int ignore_error(Display*, XErrorEvent*) { return 0; }

struct Client {
  Display* display;
  Atom clipboard;
  std::vector<Atom> targets;
  std::vector<Atom> properties;

  static Client& get() {
    static Client client = connect();
    return client;
  }

  static Client connect() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      std::fprintf(stderr, "selection_owner: no X display; run it inside a desktop session\n");
      std::exit(2);
    }
    XSetErrorHandler(ignore_error);
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    return Client{display,
                  atom("CLIPBOARD"),
                  {atom("TARGETS"), atom("TIMESTAMP"), atom("MULTIPLE"), atom("UTF8_STRING"),
                   atom("TEXT"), atom("text/plain;charset=utf-8"), XA_STRING, atom("INCR"),
                   atom("ATOM_PAIR"), atom("SAVE_TARGETS"), None, 0x7fffffff},
                  {atom("FUZZ_A"), atom("FUZZ_B"), atom("MULTIPLE"), None}};
  }
};

std::string clipboard_text(Script& script) {
  const std::uint8_t kind = script.byte();
  std::string text;
  for (std::uint8_t n = script.byte() % 16; n > 0; --n) text += static_cast<char>(script.byte());
  // Over one request's worth, so that every data target goes by INCR.
  if (kind % 4 == 1) text = std::string(300000 + kind, text.empty() ? 'x' : text.front()) + text;
  return text;
}

// A property of any format and length, its items taken from the script and the known atoms.
void set_property(Client& client, Script& script, Window window) {
  const Atom property = script.pick(client.properties);
  const Atom type = script.pick(std::vector<Atom>{XA_ATOM, client.targets[8], XA_STRING, XA_INTEGER});
  const int format = script.pick(std::vector<int>{8, 16, 32});
  const std::uint8_t length = script.byte();
  // Now and then far longer than the owner reads of a MULTIPLE list.
  const std::size_t count = length >= 250 ? 5000 + 1000 * (length - 250) : length;
  std::vector<long> items(count);
  for (long& item : items) {
    const std::uint8_t b = script.byte();
    item = b < 128 ? static_cast<long>(client.targets[b % client.targets.size()])
                   : static_cast<long>(client.properties[b % client.properties.size()]);
  }
  std::vector<unsigned char> bytes(count * static_cast<std::size_t>(format) / 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(items[i % count]);
  const unsigned char* payload =
      format == 32 ? reinterpret_cast<const unsigned char*>(items.data()) : bytes.data();
  XChangeProperty(client.display, window, property, type, format,
                  script.byte() % 4 == 0 ? PropModeAppend : PropModeReplace, payload,
                  static_cast<int>(count));
}

void send_request(Client& client, Script& script, Window window, Window owner_window) {
  XEvent event{};
  XSelectionRequestEvent& request = event.xselectionrequest;
  request.type = SelectionRequest;
  request.owner = owner_window;
  request.requestor = script.pick(std::vector<Window>{window, window, DefaultRootWindow(client.display),
                                                      None, 0x3fffff});
  request.selection = script.byte() % 8 == 0 ? XA_PRIMARY : client.clipboard;
  request.target = script.pick(client.targets);
  request.property = script.pick(client.properties);
  request.time = script.pick(std::vector<Time>{CurrentTime, CurrentTime, 1, 0xffffffff});
  XSendEvent(client.display, owner_window, False, NoEventMask, &event);
}

void drain(Display* display) {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

Window new_window(Display* display) {
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  return window;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Client& client = Client::get();
  Script script(data, size);
  const std::unique_ptr<SelectionOwner> owner = SelectionOwner::open("");
  if (!owner || !owner->take(clipboard_text(script), owner->server_time())) std::abort();
  const Window owner_window = XGetSelectionOwner(client.display, client.clipboard);
  Window window = new_window(client.display);

  for (int steps = 0; !script.done() && steps < 64; ++steps) {
    switch (script.byte() % 7) {
      case 0: set_property(client, script, window); break;
      case 1:
      case 2: send_request(client, script, window, owner_window); break;
      // Reads the next INCR chunk, or deletes what no transfer is writing.
      case 3: XDeleteProperty(client.display, window, script.pick(client.properties)); break;
      case 4:
        XDestroyWindow(client.display, window);
        window = new_window(client.display);
        break;
      case 5: XSetSelectionOwner(client.display, client.clipboard, window, CurrentTime); break;
      case 6: owner->ask_manager_to_save(); break;
    }
    XSync(client.display, False);
    owner->process_pending_events();
    owner->drop_stalled_transfers();
    drain(client.display);
  }
  XDestroyWindow(client.display, window);
  XSync(client.display, False);
  owner->process_pending_events();
  drain(client.display);
  return 0;
}
