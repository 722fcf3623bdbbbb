#pragma once

#include <mutex>

// clang checks these at compile time (-Wthread-safety); other compilers ignore them.
#if defined(__clang__)
#define LUMASTRA_TSA(x) __attribute__((x))
#else
#define LUMASTRA_TSA(x)
#endif

#define CAPABILITY(x) LUMASTRA_TSA(capability(x))
#define SCOPED_CAPABILITY LUMASTRA_TSA(scoped_lockable)
#define GUARDED_BY(x) LUMASTRA_TSA(guarded_by(x))
#define ACQUIRE(...) LUMASTRA_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) LUMASTRA_TSA(release_capability(__VA_ARGS__))
#define EXCLUDES(...) LUMASTRA_TSA(locks_excluded(__VA_ARGS__))
#define REQUIRES(...) LUMASTRA_TSA(requires_capability(__VA_ARGS__))

namespace lumastra::sync {

// std::mutex as a capability that clang's thread-safety analysis follows.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class SCOPED_CAPABILITY Lock {
 public:
  explicit Lock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~Lock() RELEASE() { mutex_.unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace lumastra::sync
