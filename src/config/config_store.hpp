#pragma once

#include <functional>
#include <thread>

#include "config/config.hpp"
#include "sync/mutex.hpp"

namespace lumastra {

// The configuration record of the running program. Any thread may take a snapshot; only the
// thread that made the store (the UI thread) changes it, so a snapshot is never half-changed.
class ConfigStore {
 public:
  explicit ConfigStore(Config record = default_config());

  Config snapshot() const EXCLUDES(mutex_);
  // Edits the record in place, under the lock that snapshots take. Owner thread only.
  void change(const std::function<void(Config&)>& edit) EXCLUDES(mutex_);

 private:
  mutable sync::Mutex mutex_;
  Config record_ GUARDED_BY(mutex_);
  std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace lumastra
