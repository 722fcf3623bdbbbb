#include "platform/hotkey/linux/xi2_hotkey.hpp"

#include <atomic>
#include <stdexcept>
#include <utility>

#include "platform/hotkey/linux/xi2_print_key_events.hpp"
#include "log/log.hpp"

namespace lumastra::platform {

// The presses as the loop serves them: presses that arrive while the handler runs wait in the
// connection until it returns.
class Xi2Hotkey::Presses final : public FdLoop::Source {
 public:
  Presses(std::unique_ptr<Xi2PrintKeyEvents> events, std::function<void()> handler)
      : events_(std::move(events)), handler_(std::move(handler)) {}

  void dispatch() override {
    for (int presses = events_->take_presses(); presses > 0 && !ended_; --presses) call_handler();
  }
  FdLoop::Wait wait() override { return {events_->connection_fd(), POLLIN, std::nullopt}; }
  void end() { ended_ = true; }

 private:
  // A failing handler must not end the listener, nor the process with it.
  void call_handler() {
    try {
      handler_();
    } catch (const std::exception& failure) {
      log_report(failure, "the Print Screen handler");
    }
  }

  std::unique_ptr<Xi2PrintKeyEvents> events_;
  std::function<void()> handler_;
  std::atomic<bool> ended_ = false;
};

Xi2Hotkey::Xi2Hotkey(std::string display_name) : display_name_(std::move(display_name)) {}

Xi2Hotkey::~Xi2Hotkey() {
  if (presses_) presses_->end();
}

void Xi2Hotkey::listen_print_screen(std::function<void()> handler) {
  if (presses_) throw std::logic_error("Print Screen is already being listened for");
  presses_ = std::make_shared<Presses>(std::make_unique<Xi2PrintKeyEvents>(display_name_), std::move(handler));
  loop_ = std::make_unique<FdLoop>("the Print Screen listener");
  loop_->call([this] { loop_->add(presses_); });
}

}  // namespace lumastra::platform
