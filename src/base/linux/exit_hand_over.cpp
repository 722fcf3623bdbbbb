#include "base/linux/exit_hand_over.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

namespace lumastra::platform::exit_hand_over {
namespace {

// end_process may run in a signal handler: what it reads are lock-free atomics.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
std::atomic<int> end_fd{-1};  // made with the first participant and never closed
std::atomic<int> busy_participants{0};
std::atomic<bool> ending{false};

// Time for a participant to notice the request before its own `limit` begins.
constexpr std::chrono::nanoseconds grace = std::chrono::milliseconds(500);
constexpr timespec check_interval{0, 5'000'000};

void make_end_fd() {
  static std::once_flag made;
  std::call_once(made, [] {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) throw std::system_error(errno, std::system_category(), "eventfd");
    end_fd = fd;
  });
}

// clock_gettime, unlike the standard clocks, is async-signal-safe.
std::chrono::nanoseconds monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

class InterruptBlocked {
 public:
  InterruptBlocked() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &previous_);
  }
  ~InterruptBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptBlocked(const InterruptBlocked&) = delete;
  InterruptBlocked& operator=(const InterruptBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

Participant::Participant() {
  make_end_fd();
  ++busy_participants;
}

Participant::~Participant() { done(); }

int Participant::fd() const { return done_ ? -1 : end_fd.load(); }

bool Participant::end_requested() const { return ending; }

void Participant::done() {
  if (done_) return;
  done_ = true;
  --busy_participants;
}

// A new thread inherits the signal mask of the thread that makes it.
std::thread start_thread(std::function<void()> body) {
  InterruptBlocked blocked;
  return std::thread(std::move(body));
}

void end_process(int status) {
  if (ending.exchange(true)) ::_exit(status);
  if (const int fd = end_fd; fd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
  }
  const auto deadline = monotonic_now() + limit + grace;
  while (busy_participants > 0 && monotonic_now() < deadline) {
    nanosleep(&check_interval, nullptr);
  }
  ::_exit(status);
}

}  // namespace lumastra::platform::exit_hand_over
