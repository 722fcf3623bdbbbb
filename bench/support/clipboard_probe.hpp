#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "figures.hpp"

namespace bench {

// An X client of the bench's own on the CLIPBOARD selection: it owns the selection with a
// marker text until another client takes it, sees that moment as an event (no polling), and
// then reads the new text.
class ClipboardProbe {
 public:
  ClipboardProbe();  // $DISPLAY
  ~ClipboardProbe();
  ClipboardProbe(const ClipboardProbe&) = delete;
  ClipboardProbe& operator=(const ClipboardProbe&) = delete;

  // Owns CLIPBOARD with `marker` as its text; throws when the server refuses.
  void take(const std::string& marker);
  // Waits until another client owns CLIPBOARD; false when the deadline passes first.
  bool wait_until_taken(Clock::time_point deadline);
  // CLIPBOARD's text as UTF8_STRING; nothing when the owner refuses or does not answer in time.
  std::optional<std::string> read(Clock::time_point deadline);

 private:
  Time server_time();
  bool next_event(XEvent& event, Clock::time_point deadline);
  void answer(const XSelectionRequestEvent& request);

  Display* display_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0;
  Atom utf8_ = 0;
  Atom property_ = 0;
  std::string marker_;
};

}  // namespace bench
