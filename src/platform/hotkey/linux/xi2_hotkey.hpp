#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/hotkey/hotkey.hpp"
#include "platform/linux/fd_loop.hpp"

namespace lumastra::platform {

class Xi2PrintKeyEvents;

// Print Screen through XInput2 raw key events, on a loop thread and display connection of its
// own. The handler runs on that thread one press at a time: a press that comes while it
// runs is served after it returns. Nothing is opened before listen_print_screen.
class Xi2Hotkey final : public Hotkey {
 public:
  // An empty name means $DISPLAY.
  explicit Xi2Hotkey(std::string display_name = {});
  // Waits for a running handler to return; presses still waiting are dropped.
  ~Xi2Hotkey() override;
  Xi2Hotkey(const Xi2Hotkey&) = delete;
  Xi2Hotkey& operator=(const Xi2Hotkey&) = delete;

  // Once per object. Throws std::runtime_error when the display cannot be opened or lacks
  // XInput 2, std::logic_error when already listening.
  void listen_print_screen(std::function<void()> handler) override;

 private:
  class Presses;

  std::string display_name_;
  std::shared_ptr<Presses> presses_;
  std::unique_ptr<FdLoop> loop_;
};

}  // namespace lumastra::platform
