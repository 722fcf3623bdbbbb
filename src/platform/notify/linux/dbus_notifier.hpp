#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/notify/notifier.hpp"
#include "platform/linux/dbus_loop.hpp"

namespace lumastra::platform {

class NotifyWorker;

// Toasts through the freedesktop notification server on the session bus, through a worker on
// the bus loop that starts with the first toast. The worker follows whether a server is there, so
// notify neither asks the bus nor waits for the server; only the first toast, or the first
// after the bus connection failed, waits a short while for the bus's answer.
class DbusNotifier final : public Notifier {
 public:
  // A notifier of its own makes a connection of its own.
  explicit DbusNotifier(std::shared_ptr<DbusLoop> bus = std::make_shared<DbusLoop>());
  ~DbusNotifier() override;
  DbusNotifier(const DbusNotifier&) = delete;
  DbusNotifier& operator=(const DbusNotifier&) = delete;

  bool notify(const std::string& title, const std::string& message,
              std::chrono::milliseconds display_time) override;

 private:
  std::shared_ptr<DbusLoop> bus_;
  std::once_flag worker_started_;
  std::unique_ptr<NotifyWorker> worker_;
};

}  // namespace lumastra::platform
