#include "platform/hotkey/linux/xi2_print_key_events.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace lumastra::platform {
namespace {

int xinput2_opcode(Display* display) {
  int opcode = 0;
  int first_event = 0;
  int first_error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error)) {
    throw std::runtime_error("XInput2 is not available: the X server lacks XInputExtension");
  }
  // From 2.1 on, raw events reach every listener even while another client holds a grab.
  int major = 2;
  int minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2) {
    throw std::runtime_error("XInput2 is not available: the X server offers XInput " +
                             std::to_string(major) + "." + std::to_string(minor));
  }
  return opcode;
}

void select_raw_key_events(Display* display) {
  unsigned char mask_bits[XIMaskLen(XI_RawKeyRelease)] = {};
  XISetMask(mask_bits, XI_RawKeyPress);
  XISetMask(mask_bits, XI_RawKeyRelease);
  // Master devices only: each slave's press is also reported through its master.
  XIEventMask mask{XIAllMasterDevices, sizeof mask_bits, mask_bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XFlush(display);
}

// A client that speaks XKB, as Xlib does by itself, hears of keymap changes through XKB's own
// events only; the core MappingNotify is what it gets from a server without XKB.
int xkb_event_base(Display* display) {
  int opcode = 0;
  int event_base = 0;
  int error_base = 0;
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor)) return -1;
  const unsigned int changes = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
  XkbSelectEvents(display, XkbUseCoreKbd, changes, changes);
  return event_base;
}

// The keys whose chords with Print belong to the desktop (Alt+Print, Shift+Print...).
bool is_modifier(KeySym keysym) {
  static constexpr std::array<KeySym, 10> modifiers{
      XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L,
      XK_Alt_R,   XK_Meta_L,  XK_Meta_R,    XK_Super_L,   XK_Super_R};
  return std::find(modifiers.begin(), modifiers.end(), keysym) != modifiers.end();
}

}  // namespace

// The keys held at the start are read after the selection: a change in between arrives as an
// event, and playing the queued events over the state read gives the state as it stands.
Xi2PrintKeyEvents::Xi2PrintKeyEvents(const std::string& display_name)
    : connection_(display_name),
      xi_opcode_(xinput2_opcode(connection_.get())),
      xkb_event_base_(xkb_event_base(connection_.get())) {
  refresh_key_roles();
  select_raw_key_events(connection_.get());
  read_held_keys();
}

int Xi2PrintKeyEvents::take_presses() {
  Display* display = connection_.get();
  int presses = 0;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (is_keymap_change(event)) {
      refresh_key_roles();
    } else if (take_key_event(event)) {
      ++presses;
    }
  }
  return presses;
}

bool Xi2PrintKeyEvents::is_keymap_change(XEvent& event) {
  if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(&event.xmapping);
    return event.xmapping.request == MappingKeyboard;
  }
  return xkb_event_base_ >= 0 && event.type == xkb_event_base_ + XkbEventCode;
}

bool Xi2PrintKeyEvents::take_key_event(XEvent& event) {
  XGenericEventCookie& cookie = event.xcookie;
  if (cookie.type != GenericEvent || cookie.extension != xi_opcode_ ||
      (cookie.evtype != XI_RawKeyPress && cookie.evtype != XI_RawKeyRelease) ||
      !XGetEventData(connection_.get(), &cookie)) {
    return false;
  }
  const int keycode = static_cast<const XIRawEvent*>(cookie.data)->detail;
  const bool pressed = cookie.evtype == XI_RawKeyPress;
  XFreeEventData(connection_.get(), &cookie);
  if (keycode < 0 || static_cast<std::size_t>(keycode) >= kKeycodes) return false;
  held_[static_cast<std::size_t>(keycode)] = pressed;
  return pressed && role_of(keycode) == KeyRole::print && !modifier_held();
}

Xi2PrintKeyEvents::KeyRole Xi2PrintKeyEvents::role_of(int keycode) const {
  const auto index = static_cast<std::size_t>(keycode);
  return index < key_roles_.size() ? key_roles_[index] : KeyRole::other;
}

// Asked anew at each press, so that a key that became a modifier while held counts too.
bool Xi2PrintKeyEvents::modifier_held() const {
  for (std::size_t keycode = 0; keycode < kKeycodes; ++keycode) {
    if (held_[keycode] && role_of(static_cast<int>(keycode)) == KeyRole::modifier) return true;
  }
  return false;
}

void Xi2PrintKeyEvents::read_held_keys() {
  char keys[32] = {};
  XQueryKeymap(connection_.get(), keys);
  for (std::size_t keycode = 0; keycode < kKeycodes; ++keycode) {
    held_[keycode] = (static_cast<unsigned char>(keys[keycode / 8]) >> (keycode % 8)) & 1U;
  }
}

// The key's own symbol, without modifiers, is what names it: raw events carry none.
void Xi2PrintKeyEvents::refresh_key_roles() {
  Display* display = connection_.get();
  int min_keycode = 0;
  int max_keycode = 0;
  XDisplayKeycodes(display, &min_keycode, &max_keycode);
  int keysyms_per_keycode = 0;
  KeySym* keysyms =
      XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode),
                          max_keycode - min_keycode + 1, &keysyms_per_keycode);
  key_roles_.assign(static_cast<std::size_t>(max_keycode) + 1, KeyRole::other);
  if (keysyms == nullptr) return;
  if (keysyms_per_keycode < 1) {
    XFree(keysyms);
    return;
  }
  for (int keycode = min_keycode; keycode <= max_keycode; ++keycode) {
    const KeySym first = keysyms[(keycode - min_keycode) * keysyms_per_keycode];
    key_roles_[static_cast<std::size_t>(keycode)] = first == XK_Print     ? KeyRole::print
                                                    : is_modifier(first) ? KeyRole::modifier
                                                                         : KeyRole::other;
  }
  XFree(keysyms);
}

}  // namespace lumastra::platform
