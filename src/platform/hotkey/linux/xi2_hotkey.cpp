#include "platform/hotkey/linux/xi2_hotkey.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/hotkey/linux/xi2_print_key_events.hpp"

namespace lumastra::platform {

Xi2Hotkey::Xi2Hotkey(std::string display_name) : display_name_(std::move(display_name)) {}

Xi2Hotkey::~Xi2Hotkey() {
  if (thread_.joinable()) {
    stop_requested_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  if (wake_fd_ >= 0) close(wake_fd_);
}

void Xi2Hotkey::listen_print_screen(std::function<void()> handler) {
  if (events_) throw std::logic_error("Print Screen is already being listened for");
  auto events = std::make_unique<Xi2PrintKeyEvents>(display_name_);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) throw std::system_error(errno, std::system_category(), "eventfd");
  events_ = std::move(events);
  handler_ = std::move(handler);
  thread_ = std::thread([this] { run(); });
}

// Presses that arrive while the handler runs wait in the connection until it returns.
void Xi2Hotkey::run() {
  while (!stop_requested_) {
    for (int presses = events_->take_presses(); presses > 0 && !stop_requested_; --presses) {
      call_handler();
    }
    wait_for_activity();
  }
}

// A failing handler must not end the listener, nor the process with it.
void Xi2Hotkey::call_handler() {
  try {
    handler_();
  } catch (const std::exception& e) {
    std::cerr << "Print Screen handler failed: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "Print Screen handler failed\n";
  }
}

void Xi2Hotkey::wait_for_activity() {
  pollfd fds[] = {{events_->connection_fd(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  poll(fds, 2, -1);
}

}  // namespace lumastra::platform
