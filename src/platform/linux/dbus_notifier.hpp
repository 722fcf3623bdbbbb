#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/notifier.hpp"

namespace lumastra::platform {

class NotificationServiceProbe;
class NotifyWorker;

// Toasts through the freedesktop notification server on the session bus. Whether a server
// is there is asked of the bus at each call; the toast itself is sent from a worker thread,
// so notify never waits for the server; that thread starts with the first toast.
class DbusNotifier final : public Notifier {
 public:
  DbusNotifier();
  ~DbusNotifier() override;
  DbusNotifier(const DbusNotifier&) = delete;
  DbusNotifier& operator=(const DbusNotifier&) = delete;

  bool notify(const std::string& title, const std::string& message,
              std::chrono::milliseconds display_time) override;

 private:
  std::unique_ptr<NotificationServiceProbe> probe_;
  std::once_flag worker_started_;
  std::unique_ptr<NotifyWorker> worker_;
};

}  // namespace lumastra::platform
