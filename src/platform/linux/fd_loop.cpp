/*
 * Runs one thread that serves pollable sources and runs tasks, with the thread's state held in a
 * State object. State is shared through a shared_ptr by the FdLoop object and the thread's body,
 * so the thread can outlive a detached FdLoop. Any thread may queue a task under the mutex and
 * then wake the loop by writing to an eventfd. Timed tasks and sources are touched only on the
 * loop thread. Each round dispatches every source and runs queued and due tasks; only when no task
 * ran does it wait in poll on the eventfd, each source's descriptor and the earliest deadline.
 */
#include "platform/linux/fd_loop.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "log/log.hpp"
#include "sync/mutex.hpp"

namespace lumastra::platform {
namespace {

using Deadline = std::optional<FdLoop::Clock::time_point>;

// An empty Deadline means "no limit", so it never wins over a set one.
Deadline earlier(Deadline a, Deadline b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

int poll_timeout(Deadline deadline) {
  if (!deadline) return -1;
  // Rounds up so the wait does not end just short of the deadline: 0.3 ms left gives 1, not 0, and
  // avoids a poll that returns at once and loops until the deadline passes.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - FdLoop::Clock::now()).count();
  // A deadline already passed gives 0, so poll only checks and returns; a very distant one is
  // capped at the largest int.
  return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

// A failure that is no std::exception still gets its report.
template <typename Body>
void reporting(const std::string& where, Body&& body) {
  try {
    body();
  } catch (const std::exception& failure) {
    log_report(failure, where);
  } catch (...) {
    // Gives a failure of any other type a std::exception so log_report can take it.
    log_report(std::runtime_error("a failure that is no exception"), where);
  }
}

}  // namespace

struct FdLoop::State {
  struct Timed {
    Clock::time_point due;
    Task task;
  };

  State(std::string loop_name, int fd) : name(std::move(loop_name)), wake_fd(fd) {}
  ~State() { ::close(wake_fd); }

  bool enqueue(Task task);
  void wake() const;
  void run();
  void dispatch_sources();
  bool run_ready_tasks();
  // Waits in poll for the wake-up, a source or `until`, and for due timed tasks `with_timers`.
  void wait_round(Deadline until, bool with_timers);

  const std::string name;
  const int wake_fd;
  // Written before the thread enters its loop, read-only afterwards.
  std::thread::id thread_id;
  sync::Mutex mutex;
  std::vector<Task> tasks GUARDED_BY(mutex);
  bool stopping GUARDED_BY(mutex) = false;
  // Loop thread only.
  std::vector<Timed> timed;
  std::vector<std::shared_ptr<Source>> sources;
};

FdLoop::ThreadStarter FdLoop::default_starter() {
  return [](std::function<void()> body) { return std::thread(std::move(body)); };
}

FdLoop::FdLoop(std::string name, const ThreadStarter& start) {
  // Non-blocking, so neither wake's write nor the drain in wait_round can stop the caller.
  const int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) throw std::system_error(errno, std::system_category(), "eventfd for " + name);
  state_ = std::make_shared<State>(std::move(name), wake_fd);
  // thread_id is a plain field, so the thread waits on this future until the constructor has
  // stored it; the future's release orders that write before any is_current check on the loop
  // thread.
  std::promise<void> known;
  auto id_known = known.get_future().share();
  thread_ = start([state = state_, id_known] {
    id_known.wait();
    state->run();
  });
  // The id comes from the returned std::thread because the starter, not this code, chooses how the
  // thread is made.
  state_->thread_id = thread_.get_id();
  known.set_value();
}

FdLoop::~FdLoop() {
  stop();
  // From the loop's own thread stop does not join, and destroying a joinable std::thread would
  // terminate the process; detaching works because the body holds its own copy of state_.
  if (thread_.joinable()) thread_.detach();
}

bool FdLoop::is_current() const { return std::this_thread::get_id() == state_->thread_id; }

void FdLoop::assert_current() const {
#ifndef NDEBUG
  if (is_current()) return;
  std::fprintf(stderr, "%s: called off its loop thread\n", state_->name.c_str());
  std::abort();
#endif
}

void FdLoop::post(Task task) { state_->enqueue(std::move(task)); }

bool FdLoop::call(const Task& task) {
  if (is_current()) {
    task();
    return true;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  // Taking task by reference holds because, once queued, this thread blocks in get until the
  // wrapper has run, and the loop ends only with an empty queue.
  const bool queued = state_->enqueue([&task, done] {
    try {
      task();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  // get rethrows the task's failure here, on the caller's thread.
  if (queued) finished.get();
  return queued;
}

void FdLoop::stop() {
  {
    sync::Lock lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake();
  // Joining from the loop thread would wait on itself for ever.
  if (!is_current() && thread_.joinable()) thread_.join();
}

void FdLoop::run_after(std::chrono::milliseconds delay, Task task) {
  assert_current();
  state_->timed.push_back({Clock::now() + delay, std::move(task)});
}

void FdLoop::add(std::shared_ptr<Source> source) {
  assert_current();
  state_->sources.push_back(std::move(source));
}

void FdLoop::remove(const Source& source) {
  assert_current();
  // Matches by address; a source removed from inside a dispatch stays alive in that round's copy.
  std::erase_if(state_->sources, [&source](const auto& held) { return held.get() == &source; });
}

void FdLoop::serve_sources_until(Clock::time_point deadline, const std::function<bool()>& done) {
  assert_current();
  state_->dispatch_sources();
  // Sources get one dispatch before the first check, so work already waiting is handled even when
  // done holds at once.
  while (!done() && Clock::now() < deadline) {
    // Timed tasks neither shorten this wait nor run here; only `deadline` and the sources' own
    // deadlines limit it.
    state_->wait_round(deadline, false);
    state_->dispatch_sources();
  }
}

bool FdLoop::State::enqueue(Task task) {
  {
    sync::Lock lock(mutex);
    // Once stop has been asked for, the task is refused and post drops it silently.
    if (stopping) return false;
    tasks.push_back(std::move(task));
  }
  wake();
  return true;
}

void FdLoop::State::wake() const {
  const std::uint64_t one = 1;
  // A failed write, such as EAGAIN when the counter is full, is ignored because a wake-up is
  // already pending then.
  [[maybe_unused]] const auto written = ::write(wake_fd, &one, sizeof one);
}

// Tasks can change what a source waits for, so a round that ran some looks again before it
// waits.
void FdLoop::State::run() {
  for (;;) {
    dispatch_sources();
    if (run_ready_tasks()) continue;
    {
      sync::Lock lock(mutex);
      // Queued tasks are drained before the loop ends; timed tasks still pending are simply left.
      if (stopping && tasks.empty()) return;
    }
    wait_round(std::nullopt, true);
  }
}

// Over a copy: a handler may add or remove sources, its own included, which then lives until
// the round is over.
void FdLoop::State::dispatch_sources() {
  const auto round = sources;
  for (const auto& source : round) reporting(name, [&source] { source->dispatch(); });
}

bool FdLoop::State::run_ready_tasks() {
  std::vector<Task> ready;
  {
    sync::Lock lock(mutex);
    // Takes the whole batch at once under the lock; tasks that these tasks post wait for the next
    // round.
    ready.swap(tasks);
  }
  const auto now = Clock::now();
  // Not-due tasks stay at the front and due ones go to the tail, both in insertion order: with due
  // times 5, 1, 3 and now 2, the order becomes 5, 3 | 1.
  const auto due = std::stable_partition(timed.begin(), timed.end(), [now](const Timed& t) { return t.due > now; });
  for (auto it = due; it != timed.end(); ++it) ready.push_back(std::move(it->task));
  timed.erase(due, timed.end());
  for (auto& task : ready) reporting(name, task);
  return !ready.empty();
}

void FdLoop::State::wait_round(Deadline until, bool with_timers) {
  // The eventfd is always index 0, which the POLLIN check after poll relies on.
  std::vector<pollfd> fds{{wake_fd, POLLIN, 0}};
  Deadline deadline = until;
  if (with_timers) {
    for (const Timed& t : timed) deadline = earlier(deadline, t.due);
  }
  for (auto it = sources.begin(); it != sources.end();) {
    try {
      const Wait wait = (*it)->wait();
      // A negative fd is ignored by poll, so a source that only waits for a deadline still counts.
      fds.push_back({wait.fd, wait.events, 0});
      deadline = earlier(deadline, wait.deadline);
      ++it;
    } catch (const std::exception& failure) {
      log_report(failure, name);
      it = sources.erase(it);
    }
  }
  // Reading an eventfd resets its counter to zero, so the next poll blocks again instead of seeing
  // the old wake-up.
  if (::poll(fds.data(), fds.size(), poll_timeout(deadline)) > 0 && (fds[0].revents & POLLIN)) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto drained = ::read(wake_fd, &count, sizeof count);
  }
}

}  // namespace lumastra::platform
