#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/linux/fd_loop.hpp"
#include "sync/mutex.hpp"

namespace sdbus {
class IConnection;
}

namespace lumastra::platform {

// The program's one session-bus connection, shared by the tray icon, the notifier and the
// single-instance service, and served by one loop thread: sdbus-c++ objects are not safe to
// share between threads, so everything made on the connection is made, used and dropped
// through call(). Neither the thread nor the connection exists before the first call.
//
// A connection that the bus lost (the session bus ended, or its processing failed) is dropped
// after each user's loss handler has dropped what it made on it; the next call makes a new
// one.
class DbusLoop {
 public:
  using LossHandler = std::function<void(const std::exception& failure)>;

  DbusLoop();
  ~DbusLoop();
  DbusLoop(const DbusLoop&) = delete;
  DbusLoop& operator=(const DbusLoop&) = delete;

  // Runs `task` with the connection on the loop's thread and waits for it, passing its failure
  // on; throws sdbus::Error when no connection can be made. False when the loop has ended.
  bool call(const std::function<void(sdbus::IConnection&)>& task);
  // Runs `task` with the connection on the calling thread, as long as the loop has not started:
  // a start of the program that ends at once, or has its window still to open, makes no thread
  // (one alive while the toolkit opens its display slows the start). Throws std::logic_error
  // once the loop runs.
  void call_before_start(const std::function<void(sdbus::IConnection&)>& task);
  FdLoop& loop();

  // On the loop's thread, or within call_before_start. `lost` runs on the loop's thread when the connection goes; it must drop
  // everything its user made on it. A user that goes first forgets its handler.
  int on_loss(LossHandler lost);
  void forget(int handler);

 private:
  class Source;

  void start();
  sdbus::IConnection& connection();
  void lose(const std::exception& failure);

  sync::Mutex start_mutex_;
  std::unique_ptr<FdLoop> loop_;  // made once under start_mutex_
  // Set once loop_ holds the early connection: from then on no one takes start_mutex_, so the
  // loop's own thread, inside a bus handler that holds the connection's lock, never waits for it.
  std::atomic<bool> started_ = false;
  // Made before the loop started, handed to it when it does.
  std::unique_ptr<sdbus::IConnection> early_connection_ GUARDED_BY(start_mutex_);
  std::shared_ptr<Source> source_;  // loop thread only
  std::map<int, LossHandler> loss_handlers_;  // loop thread only
  int next_handler_ = 0;  // loop thread only
};

}  // namespace lumastra::platform
