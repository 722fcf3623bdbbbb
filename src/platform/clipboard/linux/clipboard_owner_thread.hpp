#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "base/linux/exit_hand_over.hpp"
#include "platform/clipboard/linux/x11_selection_owner.hpp"
#include "platform/linux/fd_loop.hpp"

namespace lumastra::platform {

// The loop thread that drives a SelectionOwner: it takes the clipboard when asked, serves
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
  // waiting -> claimed by the loop, which then takes the clipboard with the text; or
  // waiting -> abandoned by a caller that stopped waiting, and then never served.
  enum class RequestState { waiting, claimed, abandoned };
  struct TakeRequest {
    std::string text;
    std::promise<bool> taken;
    std::atomic<RequestState> state = RequestState::waiting;
  };
  class Selection;
  class ProcessEnd;

  // Loop thread only.
  void hand_over_once();
  void hand_over_to_manager();
  void take(TakeRequest& request);

  std::shared_ptr<SelectionOwner> owner_;
  exit_hand_over::Participant exit_participant_;
  bool handing_over_ = false;  // loop thread only
  std::unique_ptr<FdLoop> loop_;
};

}  // namespace lumastra::platform
