#pragma once

#include <atomic>
#include <chrono>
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

// The notifier's thread, with a session bus connection of its own: it follows whether a
// notification server is there and sends it each toast without waiting for the answer, so
// that a hung server holds up nothing. The connection is made when first asked for and made
// again after it failed, so that a bus that comes later is noticed; toasts queued on a
// connection that failed are dropped, and so are those queued when the worker ends.
class NotifyWorker {
 public:
  NotifyWorker();
  ~NotifyWorker();
  NotifyWorker(const NotifyWorker&) = delete;
  NotifyWorker& operator=(const NotifyWorker&) = delete;

  // Whether a notification server is there, as the bus last told this thread. Asks nothing of
  // the bus; only while the thread has no connection does it ask for one and wait up to
  // `limit` for its first answer.
  bool service_available(std::chrono::milliseconds limit);
  void post(Toast toast);

 private:
  struct Session;
  enum class Link { down, connecting, up };

  void run();
  bool wait_for_connect_request();
  void serve(Session& session);
  std::optional<std::deque<Toast>> take_queue();
  void publish(Link link, bool available);
  void wake();

  int wake_fd_;
  std::mutex mutex_;
  std::condition_variable answered_;
  Link link_ = Link::down;
  std::deque<Toast> queue_;
  bool stopping_ = false;
  std::atomic<bool> available_ = false;
  std::thread thread_;
};

}  // namespace lumastra::platform
