#include "platform/linux/dbus_loop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <future>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <utility>

namespace lumastra::platform {

DbusLoop::DbusLoop(sdbus::IConnection& connection, std::string user)
    : connection_(connection), user_(std::move(user)), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wake_fd_ < 0) throw std::runtime_error("cannot make the bus loop's wake-up descriptor");
  thread_ = std::thread([this] { run(); });
}

// The descriptor stays open when the thread could not be joined: it may still poll it.
DbusLoop::~DbusLoop() {
  stop();
  if (thread_.joinable()) {
    thread_.detach();
  } else {
    ::close(wake_fd_);
  }
}

void DbusLoop::post(std::function<void()> task) { enqueue(std::move(task)); }

bool DbusLoop::enqueue(std::function<void()> task) {
  {
    sync::Lock lock(mutex_);
    if (stopping_) return false;
    tasks_.push_back(std::move(task));
  }
  wake();
  return true;
}

void DbusLoop::run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  timed_.push_back({std::chrono::steady_clock::now() + delay, std::move(task)});
}

void DbusLoop::call(const std::function<void()>& task) {
  if (is_current()) {
    task();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  const bool queued = enqueue([&task, done] {
    try {
      task();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  if (queued) finished.get();
}

void DbusLoop::stop() {
  {
    sync::Lock lock(mutex_);
    stopping_ = true;
  }
  wake();
  if (!is_current() && thread_.joinable()) thread_.join();
}

void DbusLoop::wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
}

// A failure of one message or task must not end the loop: it is dropped. The bus's own
// descriptor fails only once the connection is gone.
void DbusLoop::run() {
  for (;;) {
    try {
      while (connection_.processPendingRequest()) {
      }
    } catch (const std::exception&) {
    }
    if (run_ready_tasks()) continue;
    {
      sync::Lock lock(mutex_);
      if (stopping_ && tasks_.empty()) return;
    }
    sdbus::IConnection::PollData bus{};
    try {
      bus = connection_.getEventLoopPollData();
    } catch (const std::exception& failure) {
      end_for_lost_connection(failure);
      return;
    }
    pollfd fds[2] = {{bus.fd, bus.events, 0}, {wake_fd_, POLLIN, 0}};
    int timeout = poll_timeout_ms();
    if (bus.timeout_usec != std::numeric_limits<std::uint64_t>::max()) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      const auto now_usec = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                            static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
      const auto bus_ms = bus.timeout_usec > now_usec ? (bus.timeout_usec - now_usec + 999) / 1000 : 0;
      const int bus_timeout = static_cast<int>(std::min<std::uint64_t>(bus_ms, 60000));
      timeout = timeout < 0 ? bus_timeout : std::min(timeout, bus_timeout);
    }
    ::poll(fds, 2, timeout);
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wake_fd_, &count, sizeof count);
  }
}

// Tasks already queued still run, and fail, so that no caller waits for them in vain.
void DbusLoop::end_for_lost_connection(const std::exception& failure) {
  std::cerr << user_ << " lost the session bus and stops: " << failure.what() << '\n';
  {
    sync::Lock lock(mutex_);
    stopping_ = true;
  }
  run_ready_tasks();
}

bool DbusLoop::run_ready_tasks() {
  std::vector<std::function<void()>> ready;
  {
    sync::Lock lock(mutex_);
    ready.swap(tasks_);
  }
  const auto now = std::chrono::steady_clock::now();
  const auto due = std::stable_partition(timed_.begin(), timed_.end(), [now](const Timed& t) { return t.due > now; });
  for (auto it = due; it != timed_.end(); ++it) ready.push_back(std::move(it->task));
  timed_.erase(due, timed_.end());
  for (auto& task : ready) {
    try {
      task();
    } catch (const std::exception&) {
    }
  }
  return !ready.empty();
}

int DbusLoop::poll_timeout_ms() const {
  if (timed_.empty()) return -1;
  const auto next = std::min_element(timed_.begin(), timed_.end(),
                                     [](const Timed& a, const Timed& b) { return a.due < b.due; })->due;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 60000));
}

}  // namespace lumastra::platform
