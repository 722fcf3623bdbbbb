/*
 * Counts presses of the Print key over a connection of its own, from raw XInput2 key events on the
 * root window. A table indexed by keycode marks the Print keys and is rebuilt whenever the keymap
 * changes. The constructor fills the table before it selects events, so no press arrives before it
 * can be matched.
 */
#include "platform/linux/xi2_print_key_events.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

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
  // Asks for 2.2; the server writes back the version it actually supports.
  int minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2) {
    throw std::runtime_error("XInput2 is not available: the X server offers XInput " +
                             std::to_string(major) + "." + std::to_string(minor));
  }
  return opcode;
}

void select_raw_key_presses(Display* display) {
  // The mask has one bit per event type, sized to reach XI_RawKeyPress.
  unsigned char mask_bits[XIMaskLen(XI_RawKeyPress)] = {};
  XISetMask(mask_bits, XI_RawKeyPress);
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
  // -1 stands for "no XKB", which is_keymap_change tests before it uses the base.
  if (!XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor)) return -1;
  const unsigned int changes = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
  XkbSelectEvents(display, XkbUseCoreKbd, changes, changes);
  return event_base;
}

}  // namespace

Xi2PrintKeyEvents::Xi2PrintKeyEvents(const std::string& display_name)
    : connection_(display_name),
      xi_opcode_(xinput2_opcode(connection_.get())),
      xkb_event_base_(xkb_event_base(connection_.get())) {
  refresh_print_keycodes();
  select_raw_key_presses(connection_.get());
}

int Xi2PrintKeyEvents::take_presses() {
  Display* display = connection_.get();
  int presses = 0;
  // XPending reads what has arrived without blocking, so one call drains the queue and returns.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (is_keymap_change(event)) {
      refresh_print_keycodes();
    } else if (is_print_press(event)) {
      ++presses;
    }
  }
  return presses;
}

bool Xi2PrintKeyEvents::is_keymap_change(XEvent& event) {
  if (event.type == MappingNotify) {
    // Updates Xlib's own cache of the mapping before the table is rebuilt from it.
    XRefreshKeyboardMapping(&event.xmapping);
    return event.xmapping.request == MappingKeyboard;
  }
  return xkb_event_base_ >= 0 && event.type == xkb_event_base_ + XkbEventCode;
}

bool Xi2PrintKeyEvents::is_print_press(XEvent& event) {
  XGenericEventCookie& cookie = event.xcookie;
  if (cookie.type != GenericEvent || cookie.extension != xi_opcode_ ||
      cookie.evtype != XI_RawKeyPress || !XGetEventData(connection_.get(), &cookie)) {
    return false;
  }
  const int keycode = static_cast<const XIRawEvent*>(cookie.data)->detail;
  XFreeEventData(connection_.get(), &cookie);
  // A keycode outside the table counts as no Print press.
  return keycode >= 0 && static_cast<std::size_t>(keycode) < print_keycodes_.size() &&
         print_keycodes_[static_cast<std::size_t>(keycode)];
}

// The key's own symbol, without modifiers, is what names it: raw events carry none.
void Xi2PrintKeyEvents::refresh_print_keycodes() {
  Display* display = connection_.get();
  int min_keycode = 0;
  int max_keycode = 0;
  XDisplayKeycodes(display, &min_keycode, &max_keycode);
  int keysyms_per_keycode = 0;
  KeySym* keysyms =
      XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode),
                          max_keycode - min_keycode + 1, &keysyms_per_keycode);
  // Sized max_keycode + 1 so the table is indexed by keycode directly, leaving the entries below
  // min_keycode false.
  print_keycodes_.assign(static_cast<std::size_t>(max_keycode) + 1, false);
  if (keysyms == nullptr) return;
  if (keysyms_per_keycode < 1) {
    XFree(keysyms);
    return;
  }
  for (int keycode = min_keycode; keycode <= max_keycode; ++keycode) {
    // Row r holds keysyms_per_keycode symbols, and the first one is the unshifted symbol: with
    // min_keycode 8 and 7 symbols per key, keycode 10 starts at index 14.
    const KeySym first = keysyms[(keycode - min_keycode) * keysyms_per_keycode];
    print_keycodes_[static_cast<std::size_t>(keycode)] = first == XK_Print;
  }
  XFree(keysyms);
}

}  // namespace lumastra::platform
