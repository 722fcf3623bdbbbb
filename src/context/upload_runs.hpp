#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "context/ui_thread.hpp"

namespace lumastra {

// Exchanges with the host, and the previews of their result windows, run on threads of their
// own, so that no window waits for them; what follows each runs on the UI thread. A run asked for
// while others go runs beside them. An upload is under way until its result window is whole.
class UploadRuns {
 public:
  explicit UploadRuns(const UiThread& ui) : ui_(ui) {}
  ~UploadRuns() { wait_for_threads(); }
  UploadRuns(const UploadRuns&) = delete;
  UploadRuns& operator=(const UploadRuns&) = delete;

  // Runs `work` on a thread of its own, then `then` on the UI thread with its result, whose
  // get() rethrows what `work` threw. UI thread only.
  template <class Result>
  void run(std::function<Result()> work, std::function<void(std::future<Result>&)> then) {
    ui_.assert_current();
    ++pending_;
    thread_started();
    std::thread([this, work = std::move(work), then = std::move(then)] {
      auto promise = std::make_shared<std::promise<Result>>();
      try {
        if constexpr (std::is_void_v<Result>) {
          work();
          promise->set_value();
        } else {
          promise->set_value(work());
        }
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
      ui_.post([this, then, promise] {
        std::future<Result> result = promise->get_future();
        --pending_;
        then(result);
      });
      thread_ended();
    }).detach();
  }

  // Counts as a run under way until the token goes, on the UI thread: for a flow that waits a
  // moment before its run starts.
  std::shared_ptr<void> hold() {
    ui_.assert_current();
    ++pending_;
    return {nullptr, [this](void*) { --pending_; }};
  }

  // Runs started whose steps on the UI thread have not run yet. UI thread only.
  std::size_t under_way() const { return pending_; }
  // Waits for every run's thread to end: its steps on the UI thread are then all that is left.
  // The program's end by quitting does not wait.
  void wait_for_threads();
  // From a run's thread: runs `step` on the UI thread and waits until it has run, or until the
  // runs are being waited for (the event loop is over then).
  void run_on_ui_thread(std::function<void()> step);

 private:
  void thread_started();
  void thread_ended();

  const UiThread& ui_;
  std::size_t pending_ = 0;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::size_t threads_ = 0;
  bool ending_ = false;
};

}  // namespace lumastra
