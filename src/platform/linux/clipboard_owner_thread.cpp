/*
 * Runs a SelectionOwner on a thread of its own. set_text queues a request under a mutex, wakes the
 * thread through an eventfd and waits up to a second for the answer. The thread loops: it takes
 * the queued requests, processes the owner's events and polls both the owner's connection and the
 * eventfd until the owner's next deadline. The destructor sets the stop flag and wakes the thread,
 * which then asks a clipboard manager to keep the text before the join returns.
 */
#include "platform/linux/clipboard_owner_thread.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace lumastra::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long set_text waits for the owner thread to take the clipboard.
constexpr auto take_limit = std::chrono::seconds(1);
// How long the end of the facility waits for a clipboard manager to copy the text.
constexpr auto manager_limit = std::chrono::seconds(2);

// No deadline gives -1, so poll waits without limit. A deadline already past gives 0, so poll
// returns at once. Rounding up turns 0.2 ms left into 1 ms, not 0.
int poll_timeout(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// A missing deadline does not count, so the result is the earlier of those that are set.
std::optional<Clock::time_point> earlier(std::optional<Clock::time_point> a,
                                         std::optional<Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

// The eventfd is non-blocking, so neither wake nor the drain after poll can stall.
ClipboardOwnerThread::ClipboardOwnerThread(std::unique_ptr<SelectionOwner> owner)
    : owner_(std::move(owner)), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wake_fd_ < 0) throw std::system_error(errno, std::system_category(), "eventfd");
  thread_ = std::thread([this] { run(); });
}

ClipboardOwnerThread::~ClipboardOwnerThread() {
  stop_requested_ = true;
  wake();
  thread_.join();
  close(wake_fd_);
}

bool ClipboardOwnerThread::set_text(const std::string& utf8) {
  auto request = std::make_shared<TakeRequest>();
  request->text = utf8;
  auto taken = request->taken.get_future();
  {
    std::lock_guard lock(requests_mutex_);
    requests_.push_back(std::move(request));
  }
  wake();
  // On timeout this returns false, yet the shared request still lives in the queue, so the thread
  // can still set its promise later.
  return taken.wait_for(take_limit) == std::future_status::ready && taken.get();
}

void ClipboardOwnerThread::run() {
  while (!stop_requested_) {
    take_requested();
    owner_->process_pending_events();
    wait_for_activity(owner_->next_deadline());
    owner_->drop_stalled_transfers();
  }
  hand_over_to_manager();
}

void ClipboardOwnerThread::take_requested() {
  std::deque<std::shared_ptr<TakeRequest>> requests;
  {
    std::lock_guard lock(requests_mutex_);
    // The swap keeps the lock short: owner_->take runs without it, so callers of set_text never
    // wait on the owner.
    requests.swap(requests_);
  }
  for (const auto& request : requests) {
    request->taken.set_value(owner_->take(std::move(request->text)));
  }
}

// Keeps serving requests while the manager copies the text: it fetches it from us.
void ClipboardOwnerThread::hand_over_to_manager() {
  // When no manager is asked, the end goes on without waiting.
  if (!owner_->ask_manager_to_save()) return;
  const auto deadline = Clock::now() + manager_limit;
  while (Clock::now() < deadline) {
    owner_->process_pending_events();
    if (!owner_->awaiting_manager()) return;
    wait_for_activity(earlier(deadline, owner_->next_deadline()));
    owner_->drop_stalled_transfers();
  }
}

void ClipboardOwnerThread::wait_for_activity(std::optional<Clock::time_point> deadline) {
  pollfd fds[] = {{owner_->connection_fd(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  // On timeout or error there is nothing to drain. A read resets the eventfd's counter to zero, so
  // the next poll does not wake at once.
  if (poll(fds, 2, poll_timeout(deadline)) <= 0) return;
  if (fds[1].revents & POLLIN) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto drained = read(wake_fd_, &count, sizeof count);
  }
}

void ClipboardOwnerThread::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wake_fd_, &one, sizeof one);
}

}  // namespace lumastra::platform
