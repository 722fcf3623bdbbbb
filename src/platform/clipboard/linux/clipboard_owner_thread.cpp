#include "platform/clipboard/linux/clipboard_owner_thread.hpp"

#include <chrono>
#include <utility>

namespace lumastra::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long set_text waits for the owner thread to take the clipboard.
constexpr auto take_limit = std::chrono::seconds(1);
// How long the end of the facility, or of the process, waits for a clipboard manager to
// copy the text.
constexpr auto manager_limit = exit_hand_over::limit;

}  // namespace

// The owner's display connection, as the loop serves it.
class ClipboardOwnerThread::Selection final : public FdLoop::Source {
 public:
  explicit Selection(std::shared_ptr<SelectionOwner> owner) : owner_(std::move(owner)) {}

  void dispatch() override {
    owner_->process_pending_events();
    owner_->drop_stalled_transfers();
  }
  FdLoop::Wait wait() override { return {owner_->connection_fd(), POLLIN, owner_->next_deadline()}; }

 private:
  std::shared_ptr<SelectionOwner> owner_;
};

// The end of the process, as the loop serves it. Its descriptor stays readable once the end is
// asked for, so it is left out while the hand-over runs.
class ClipboardOwnerThread::ProcessEnd final : public FdLoop::Source {
 public:
  explicit ProcessEnd(ClipboardOwnerThread& thread) : thread_(thread) {}

  void dispatch() override {
    if (!thread_.handing_over_ && thread_.exit_participant_.end_requested()) thread_.hand_over_once();
  }
  FdLoop::Wait wait() override {
    return {thread_.handing_over_ ? -1 : thread_.exit_participant_.fd(), POLLIN, std::nullopt};
  }

 private:
  ClipboardOwnerThread& thread_;
};

ClipboardOwnerThread::ClipboardOwnerThread(std::unique_ptr<SelectionOwner> owner)
    : owner_(std::move(owner)),
      loop_(std::make_unique<FdLoop>("the clipboard owner", exit_hand_over::start_thread)) {
  loop_->call([this] {
    loop_->add(std::make_shared<Selection>(owner_));
    loop_->add(std::make_shared<ProcessEnd>(*this));
  });
}

ClipboardOwnerThread::~ClipboardOwnerThread() {
  loop_->call([this] { hand_over_once(); });
  loop_.reset();
}

bool ClipboardOwnerThread::set_text(const std::string& utf8) {
  auto request = std::make_shared<TakeRequest>();
  request->text = utf8;
  auto taken = request->taken.get_future();
  loop_->post([this, request] { take(*request); });
  if (taken.wait_for(take_limit) == std::future_status::ready) return taken.get();
  auto waiting = RequestState::waiting;
  if (request->state.compare_exchange_strong(waiting, RequestState::abandoned)) return false;
  // Claimed meanwhile: the take is under way, one round trip to the server from its end.
  return taken.get();
}

// At the end of the process or of the facility, whichever comes first. The thread serves on
// after it until the process has ended, which takes a moment.
void ClipboardOwnerThread::hand_over_once() {
  loop_->assert_current();
  if (exit_participant_.is_done()) return;
  handing_over_ = true;
  hand_over_to_manager();
  handing_over_ = false;
  exit_participant_.done();
}

// The server time comes first: it is the round trip that a stalled server holds up, and a
// caller may give up meanwhile. After the claim only the take itself is left.
void ClipboardOwnerThread::take(TakeRequest& request) {
  loop_->assert_current();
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
  loop_->serve_sources_until(Clock::now() + manager_limit, [this] { return !owner_->awaiting_manager(); });
}

}  // namespace lumastra::platform
