#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <memory>

namespace lumastra::platform {

// Whether a notification server is there, on a bus connection that one thread drives: asked
// of the bus once, then followed through the bus's NameOwnerChanged signals for the server's
// name, so that a server that starts or stops later is noticed without asking again. Not
// thread-safe: the signals arrive on the thread that processes the connection.
class NotificationServiceWatch {
 public:
  // Subscribes first and asks after, so that no change falls in between. Throws sdbus::Error
  // when the bus does not answer in time.
  explicit NotificationServiceWatch(sdbus::IConnection& connection);
  NotificationServiceWatch(const NotificationServiceWatch&) = delete;
  NotificationServiceWatch& operator=(const NotificationServiceWatch&) = delete;

  // A server runs, or the bus would start one for our call.
  bool available() const { return owned_ || activatable_; }

 private:
  std::unique_ptr<sdbus::IProxy> bus_;
  sdbus::Slot owner_changes_;
  bool owned_ = false;
  bool activatable_ = false;
};

}  // namespace lumastra::platform
