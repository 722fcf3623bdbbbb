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

#include "platform/linux/x11_selection_owner.hpp"

namespace lumastra::platform {

// The thread that drives a SelectionOwner: it takes the clipboard when asked, serves
// requests in between, and on its end asks a running clipboard manager to keep the text.
class ClipboardOwnerThread {
 public:
  explicit ClipboardOwnerThread(std::unique_ptr<SelectionOwner> owner);
  ~ClipboardOwnerThread();
  ClipboardOwnerThread(const ClipboardOwnerThread&) = delete;
  ClipboardOwnerThread& operator=(const ClipboardOwnerThread&) = delete;

  // Safe from any thread. False when the clipboard was not taken in time.
  bool set_text(const std::string& utf8);

 private:
  struct TakeRequest {
    std::string text;
    std::promise<bool> taken;
  };

  void run();
  void take_requested();
  void hand_over_to_manager();
  void wait_for_activity(std::optional<std::chrono::steady_clock::time_point> deadline);
  void wake();

  std::unique_ptr<SelectionOwner> owner_;
  int wake_fd_;
  std::mutex requests_mutex_;
  std::deque<std::shared_ptr<TakeRequest>> requests_;
  std::atomic<bool> stop_requested_ = false;
  std::thread thread_;
};

}  // namespace lumastra::platform
