#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lumastra::platform {

// One Notify call's content, ready for the wire.
struct Toast {
  std::string summary;
  std::string body;
  std::int32_t expire_timeout_ms;
};

// Sends toasts to the notification server from a thread of its own, over its own bus
// connection, one after another; the outcome of each call is dropped. On destruction the
// call in flight finishes (within its short time-out) and queued toasts are dropped.
class NotifyWorker {
 public:
  NotifyWorker();
  ~NotifyWorker();
  NotifyWorker(const NotifyWorker&) = delete;
  NotifyWorker& operator=(const NotifyWorker&) = delete;

  void post(Toast toast);

 private:
  void run();
  std::optional<Toast> next();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Toast> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lumastra::platform
