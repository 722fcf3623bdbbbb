#pragma once

#include <X11/Xlib.h>

namespace lumastra::platform {

// The atoms of the selection protocol that the clipboard owner speaks, interned in one
// round trip.
struct SelectionAtoms {
  Atom clipboard;
  Atom clipboard_manager;
  Atom save_targets;
  Atom targets;
  Atom timestamp;
  Atom multiple;
  Atom atom_pair;
  Atom incr;
  Atom utf8_string;
  Atom text;
  Atom text_plain_utf8;
  // Properties on our own window: a zero-length append that yields a server timestamp, and
  // the list of targets handed to a clipboard manager.
  Atom time_probe;
  Atom targets_to_save;

  static SelectionAtoms intern(Display* display);
};

}  // namespace lumastra::platform
