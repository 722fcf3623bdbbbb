/*
 * Counts detached run threads so the destructor can wait for them, and lets a run's thread wait
 * for a step posted to the UI thread.
 */
#include "context/upload_runs.hpp"

#include <memory>

namespace lumastra {

void UploadRuns::wait_for_threads() {
  std::unique_lock lock(mutex_);
  ending_ = true;
  ended_.notify_all();
  // Setting ending_ first releases any run_on_ui_thread waiting on a step the ended event loop
  // will never run.
  ended_.wait(lock, [this] { return threads_ == 0; });
}

void UploadRuns::run_on_ui_thread(std::function<void()> step) {
  auto done = std::make_shared<bool>(false);
  ui_.post([this, step = std::move(step), done] {
    const auto mark_done = [this, &done] {
      const std::lock_guard lock(mutex_);
      *done = true;
      ended_.notify_all();
    };
    try {
      step();
    } catch (...) {
      // Marked before rethrowing, so the waiting run thread is released even when step throws.
      mark_done();
      throw;
    }
    mark_done();
  });
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this, &done] { return *done || ending_; });
}

void UploadRuns::thread_started() {
  const std::lock_guard lock(mutex_);
  ++threads_;
}

// Notified under the lock: a waiting destructor cannot take the object away before this ends.
void UploadRuns::thread_ended() {
  const std::lock_guard lock(mutex_);
  --threads_;
  ended_.notify_all();
}

}  // namespace lumastra
