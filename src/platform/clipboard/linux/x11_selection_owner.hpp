#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard/linux/clipboard_text.hpp"
#include "platform/clipboard/linux/x11_incr_transfers.hpp"
#include "platform/clipboard/linux/x11_selection_atoms.hpp"
#include "platform/linux/x11_error_guard.hpp"

namespace lumastra::platform {

// The owner of the CLIPBOARD selection on a display of its own, through an unmapped window.
// It answers requests for the text it holds until another client takes the clipboard.
// Not thread-safe: one thread drives it.
class SelectionOwner {
 public:
  // Nothing when the display cannot be opened; an empty name means $DISPLAY.
  static std::unique_ptr<SelectionOwner> open(const std::string& display_name);
  ~SelectionOwner();
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;

  int connection_fd() const { return ConnectionNumber(display_.get()); }

  // Selection ownership wants a real server time, not CurrentTime. One round trip.
  Time server_time();
  // Takes the clipboard at `time` with `utf8` on offer; false when the server did not make us
  // owner.
  bool take(std::string utf8, Time time);
  // Handles every event that has arrived, without blocking.
  void process_pending_events();
  void drop_stalled_transfers();
  std::optional<IncrTransfers::Clock::time_point> next_deadline() const;

  // Asks a running clipboard manager to keep a copy of the text we still own; false when
  // there is nothing to hand over (the clipboard went to another client) or nobody to take it. The manager fetches the text
  // through our normal requests and answers when done (see awaiting_manager).
  bool ask_manager_to_save();
  bool awaiting_manager() const { return awaiting_manager_; }

 private:
  struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
  };

  explicit SelectionOwner(Display* display);

  void handle(const XEvent& event);
  void answer(const XSelectionRequestEvent& request);
  bool convert(Window requestor, Atom target, Atom property);
  bool convert_single(Window requestor, Atom target, Atom property);
  bool convert_multiple(Window requestor, Atom property);
  std::vector<Atom> offered_targets() const;
  std::vector<Atom> data_targets() const;
  void put_bytes(Window requestor, Atom property, Atom type,
                 std::shared_ptr<const std::string> bytes);
  void put_format32(Window requestor, Atom property, Atom type,
                    const std::vector<unsigned long>& values);

  std::unique_ptr<Display, CloseDisplay> display_;
  X11ErrorGuard error_guard_;
  SelectionAtoms atoms_;
  Window window_;
  IncrTransfers transfers_;
  std::shared_ptr<const ClipboardText> text_;
  Time owned_since_ = CurrentTime;
  bool awaiting_manager_ = false;
};

}  // namespace lumastra::platform
