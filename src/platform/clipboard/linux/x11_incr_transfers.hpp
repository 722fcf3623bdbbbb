#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumastra::platform {

// Incremental (INCR) transfers of values larger than one request may carry: the property
// first announces the size, then each time the requestor deletes it the next chunk is
// written, and a zero-length chunk ends the transfer. A requestor that goes away or stops
// reading is dropped.
class IncrTransfers {
 public:
  using Clock = std::chrono::steady_clock;

  IncrTransfers(Display* display, Atom incr, std::size_t chunk_size);

  std::size_t chunk_size() const { return chunk_size_; }
  void start(Window requestor, Atom property, Atom type,
             std::shared_ptr<const std::string> bytes);
  void on_property_deleted(Window requestor, Atom property);
  void on_window_destroyed(Window requestor);
  void drop_stalled(Clock::time_point now);
  // When the oldest stalled transfer is due to be dropped; nothing while none runs.
  std::optional<Clock::time_point> next_deadline() const;

 private:
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::shared_ptr<const std::string> bytes;
    std::size_t offset;
    Clock::time_point last_step;
  };

  // Writes the next chunk; true when it was the closing zero-length one.
  bool send_next_chunk(Transfer& transfer);
  // Removes the transfers that `done` picks and stops listening to requestors left with none.
  void erase_and_release(const std::function<bool(const Transfer&)>& done);
  void release_if_unused(Window requestor);

  Display* display_;
  Atom incr_;
  std::size_t chunk_size_;
  std::vector<Transfer> transfers_;
};

}  // namespace lumastra::platform
