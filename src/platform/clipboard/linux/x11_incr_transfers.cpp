/*
 * Tracks the INCR transfers in progress, one per requestor window and property. The owner's event
 * handling feeds property deletes and window destructions into it, and its loop polls
 * next_deadline and drop_stalled to drop requestors that stop reading. A requestor's window is
 * watched while at least one transfer to it remains.
 */
#include "platform/clipboard/linux/x11_incr_transfers.hpp"

#include <algorithm>

namespace lumastra::platform {
namespace {

// A requestor that has not asked for the next chunk for this long has given up.
constexpr auto stall_limit = std::chrono::seconds(5);

}  // namespace

IncrTransfers::IncrTransfers(Display* display, Atom incr, std::size_t chunk_size)
    : display_(display), incr_(incr), chunk_size_(chunk_size) {}

void IncrTransfers::start(Window requestor, Atom property, Atom type,
                          std::shared_ptr<const std::string> bytes) {
  // A repeated request for the same window and property restarts from offset 0; any deselection
  // this causes is undone by the selection just below.
  erase_and_release([&](const Transfer& t) {
    return t.requestor == requestor && t.property == property;
  });
  // Listen before the requestor learns of the transfer, or its first delete could be missed.
  XSelectInput(display_, requestor, PropertyChangeMask | StructureNotifyMask);
  // The announcement is one 32-bit item holding the total size.
  const long size = static_cast<long>(bytes->size());
  XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  transfers_.push_back(Transfer{requestor, property, type, std::move(bytes), 0, Clock::now()});
}

void IncrTransfers::on_property_deleted(Window requestor, Atom property) {
  const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
    return t.requestor == requestor && t.property == property;
  });
  // Deletes of properties that no transfer uses are ignored. A transfer ends one delete after its
  // last data chunk: with a chunk size of 100 and 250 bytes, deletes write 100, 100, 50 and then
  // 0, and only that fourth delete erases it.
  if (it == transfers_.end() || !send_next_chunk(*it)) return;
  transfers_.erase(it);
  release_if_unused(requestor);
}

// The window is gone, and with it our event selection on it.
void IncrTransfers::on_window_destroyed(Window requestor) {
  std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == requestor; });
}

void IncrTransfers::drop_stalled(Clock::time_point now) {
  erase_and_release([&](const Transfer& t) { return now - t.last_step >= stall_limit; });
}

std::optional<IncrTransfers::Clock::time_point> IncrTransfers::next_deadline() const {
  if (transfers_.empty()) return std::nullopt;
  const auto oldest = std::min_element(
      transfers_.begin(), transfers_.end(),
      [](const Transfer& a, const Transfer& b) { return a.last_step < b.last_step; });
  // All transfers share one limit, so the smallest last_step gives the earliest deadline.
  return oldest->last_step + stall_limit;
}

bool IncrTransfers::send_next_chunk(Transfer& transfer) {
  // Length is capped at what remains, so offset never passes the size; once it equals the size,
  // length is 0.
  const std::size_t length = std::min(chunk_size_, transfer.bytes->size() - transfer.offset);
  XChangeProperty(display_, transfer.requestor, transfer.property, transfer.type, 8,
                  PropModeReplace,
                  reinterpret_cast<const unsigned char*>(transfer.bytes->data() + transfer.offset),
                  static_cast<int>(length));
  transfer.offset += length;
  transfer.last_step = Clock::now();
  return length == 0;
}

void IncrTransfers::erase_and_release(const std::function<bool(const Transfer&)>& done) {
  std::vector<Window> requestors;
  std::erase_if(transfers_, [&](const Transfer& t) {
    // Requestors are collected here and released only after the erase, so release_if_unused sees
    // the list without the removed transfers.
    if (!done(t)) return false;
    requestors.push_back(t.requestor);
    return true;
  });
  for (Window requestor : requestors) release_if_unused(requestor);
}

void IncrTransfers::release_if_unused(Window requestor) {
  const bool in_use = std::any_of(transfers_.begin(), transfers_.end(),
                                  [&](const Transfer& t) { return t.requestor == requestor; });
  if (!in_use) XSelectInput(display_, requestor, NoEventMask);
}

}  // namespace lumastra::platform
