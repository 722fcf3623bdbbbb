#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sync/mutex.hpp"

namespace sdbus {
class IConnection;
}

namespace lumastra::platform {

// Serves one bus connection on a thread of its own, and runs tasks and timed tasks there:
// sdbus-c++ objects are not safe to share between threads, so every use of the connection
// after the loop starts goes through this thread. A connection that the bus lost (the session
// bus ended) ends the loop with a line on standard error that names `user`; the program goes
// on without that service, and tasks posted later are dropped.
class DbusLoop {
 public:
  DbusLoop(sdbus::IConnection& connection, std::string user);
  ~DbusLoop();
  DbusLoop(const DbusLoop&) = delete;
  DbusLoop& operator=(const DbusLoop&) = delete;

  bool is_current() const { return std::this_thread::get_id() == thread_.get_id(); }
  // Tasks posted once the loop is asked to end are dropped.
  void post(std::function<void()> task);
  // Loop thread only.
  void run_after(std::chrono::milliseconds delay, std::function<void()> task);
  // Runs `task` on the loop thread and waits for it; at once when already there; not at all
  // once the loop is asked to end.
  void call(const std::function<void()>& task);
  // Ends the loop and waits for its thread; from the loop's own thread it only asks it to end.
  void stop();

 private:
  struct Timed {
    std::chrono::steady_clock::time_point due;
    std::function<void()> task;
  };
  bool enqueue(std::function<void()> task);
  void run();
  void end_for_lost_connection(const std::exception& failure);
  bool run_ready_tasks();
  int poll_timeout_ms() const;
  void wake() const;

  sdbus::IConnection& connection_;
  std::string user_;
  int wake_fd_;
  sync::Mutex mutex_;
  std::vector<std::function<void()>> tasks_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<Timed> timed_;  // loop thread only
  std::thread thread_;
};

}  // namespace lumastra::platform
