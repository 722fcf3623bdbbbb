#include "platform/clipboard/linux/clipboard_owner_thread.hpp"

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
// How long the end of the facility, or of the process, waits for a clipboard manager to
// copy the text.
constexpr auto manager_limit = exit_hand_over::limit;

int poll_timeout(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

std::optional<Clock::time_point> earlier(std::optional<Clock::time_point> a,
                                         std::optional<Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

ClipboardOwnerThread::ClipboardOwnerThread(std::unique_ptr<SelectionOwner> owner)
    : owner_(std::move(owner)), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wake_fd_ < 0) throw std::system_error(errno, std::system_category(), "eventfd");
  thread_ = exit_hand_over::start_thread([this] { run(); });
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
    requests_.push_back(request);
  }
  wake();
  if (taken.wait_for(take_limit) == std::future_status::ready) return taken.get();
  auto waiting = RequestState::waiting;
  if (request->state.compare_exchange_strong(waiting, RequestState::abandoned)) return false;
  // Claimed meanwhile: the take is under way, one round trip to the server from its end.
  return taken.get();
}

void ClipboardOwnerThread::run() {
  while (!stop_requested_) {
    if (exit_participant_.end_requested()) hand_over_once();
    take_requested();
    owner_->process_pending_events();
    wait_for_activity(owner_->next_deadline(), exit_participant_.fd());
    owner_->drop_stalled_transfers();
  }
  hand_over_once();
}

// At the end of the process or of the facility, whichever comes first. The thread serves on
// after it until the process has ended, which takes a moment.
void ClipboardOwnerThread::hand_over_once() {
  if (exit_participant_.is_done()) return;
  hand_over_to_manager();
  exit_participant_.done();
}

void ClipboardOwnerThread::take_requested() {
  std::deque<std::shared_ptr<TakeRequest>> requests;
  {
    std::lock_guard lock(requests_mutex_);
    requests.swap(requests_);
  }
  for (const auto& request : requests) take(*request);
}

// The server time comes first: it is the round trip that a stalled server holds up, and a
// caller may give up meanwhile. After the claim only the take itself is left.
void ClipboardOwnerThread::take(TakeRequest& request) {
  if (request.state == RequestState::abandoned) return;
  const Time time = owner_->server_time();
  auto waiting = RequestState::waiting;
  if (!request.state.compare_exchange_strong(waiting, RequestState::claimed)) return;
  request.taken.set_value(owner_->take(std::move(request.text), time));
}

// Keeps serving requests while the manager copies the text: it fetches it from us. Events
// come first, as the clipboard may have gone to another client meanwhile.
void ClipboardOwnerThread::hand_over_to_manager() {
  owner_->process_pending_events();
  if (!owner_->ask_manager_to_save()) return;
  const auto deadline = Clock::now() + manager_limit;
  while (Clock::now() < deadline) {
    owner_->process_pending_events();
    if (!owner_->awaiting_manager()) return;
    wait_for_activity(earlier(deadline, owner_->next_deadline()), -1);
    owner_->drop_stalled_transfers();
  }
}

// An end_fd of -1 is left out: poll skips negative descriptors.
void ClipboardOwnerThread::wait_for_activity(std::optional<Clock::time_point> deadline,
                                             int end_fd) {
  pollfd fds[] = {
      {owner_->connection_fd(), POLLIN, 0}, {wake_fd_, POLLIN, 0}, {end_fd, POLLIN, 0}};
  if (poll(fds, 3, poll_timeout(deadline)) <= 0) return;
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
