#pragma once

#include <memory>

#include "platform/notify/notifier.hpp"
#include "platform/tray/windows/shell_tray.hpp"

namespace lumastra::platform {

// Notifications as the tray icon's balloon, which Windows 10 and 11 show as a toast. Without
// an icon in the notification area it says no, and the caller shows its box.
class BalloonNotifier final : public Notifier {
 public:
  explicit BalloonNotifier(std::shared_ptr<ShellTray> tray) : tray_(std::move(tray)) {}

  // The system decides how long a balloon stays; `display_time` is not its to take.
  bool notify(const std::string& title, const std::string& message, std::chrono::milliseconds display_time) override;

 private:
  std::shared_ptr<ShellTray> tray_;
};

}  // namespace lumastra::platform
