#include "context/upload_runs.hpp"

namespace lumastra {

void UploadRuns::wait_for_threads() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return threads_ == 0; });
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
