#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/dbus_loop.hpp"
#include "sync/mutex.hpp"

namespace lumastra::platform {

// One Notify call's content, ready for the wire.
struct Toast {
  std::string summary;
  std::string body;
  std::int32_t expire_timeout_ms;
};

// The notifier's part of the session-bus loop: it follows whether a notification server is
// there and sends it each toast without waiting for the answer, so that a hung server holds
// up nothing. Its part of the connection is made when first asked for and made again after
// the bus was lost, so that a bus that comes later is noticed; toasts posted meanwhile are
// dropped.
class NotifyWorker {
 public:
  explicit NotifyWorker(std::shared_ptr<DbusLoop> bus);
  ~NotifyWorker();
  NotifyWorker(const NotifyWorker&) = delete;
  NotifyWorker& operator=(const NotifyWorker&) = delete;

  // Whether a notification server is there, as the bus last told the loop. Asks nothing of
  // the bus; only while the worker has no connection does it ask for one and wait up to
  // `limit` for its first answer.
  bool service_available(std::chrono::milliseconds limit);
  void post(Toast toast);

 private:
  class Session;
  enum class Link { down, connecting, up };

  // Loop thread only.
  void connect();
  void disconnect();
  void publish(Link link);

  std::shared_ptr<DbusLoop> bus_;
  sync::Mutex mutex_;
  std::condition_variable_any answered_;
  Link link_ GUARDED_BY(mutex_) = Link::down;
  // Written by the session as the bus tells it, read by callers.
  std::atomic<bool> available_ = false;
  // Loop thread only.
  std::shared_ptr<Session> session_;
  int loss_handler_ = 0;
};

}  // namespace lumastra::platform
