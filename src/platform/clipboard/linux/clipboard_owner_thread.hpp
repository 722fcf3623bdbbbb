#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/linux/exit_hand_over.hpp"
#include "platform/clipboard/linux/x11_selection_owner.hpp"

namespace lumastra::platform {

// The thread that drives a SelectionOwner: it takes the clipboard when asked, serves
// requests in between, and when it ends, or the process is about to, asks a running
// clipboard manager to keep the text.
class ClipboardOwnerThread {
 public:
  explicit ClipboardOwnerThread(std::unique_ptr<SelectionOwner> owner);
  ~ClipboardOwnerThread();
  ClipboardOwnerThread(const ClipboardOwnerThread&) = delete;
  ClipboardOwnerThread& operator=(const ClipboardOwnerThread&) = delete;

  // Safe from any thread. False when the clipboard was not taken in time; the text is then
  // never put on the clipboard, so that it cannot replace what the caller did instead.
  bool set_text(const std::string& utf8);

 private:
  // waiting -> claimed by this thread, which then takes the clipboard with the text; or
  // waiting -> abandoned by a caller that stopped waiting, and then never served.
  enum class RequestState { waiting, claimed, abandoned };
  struct TakeRequest {
    std::string text;
    std::promise<bool> taken;
    std::atomic<RequestState> state = RequestState::waiting;
  };

  void run();
  void take_requested();
  void hand_over_once();
  void hand_over_to_manager();
  void take(TakeRequest& request);
  void wait_for_activity(std::optional<std::chrono::steady_clock::time_point> deadline,
                         int end_fd);
  void wake();

  std::unique_ptr<SelectionOwner> owner_;
  int wake_fd_;
  exit_hand_over::Participant exit_participant_;
  std::mutex requests_mutex_;
  std::deque<std::shared_ptr<TakeRequest>> requests_;
  std::atomic<bool> stop_requested_ = false;
  std::thread thread_;
};

}  // namespace lumastra::platform
