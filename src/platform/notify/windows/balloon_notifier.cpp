/*
 * Shows the toast as a balloon on the tray's current icon. It is false when there is no icon yet
 * or the balloon is refused.
 */
#include "platform/notify/windows/balloon_notifier.hpp"

namespace lumastra::platform {

bool BalloonNotifier::notify(const std::string& title, const std::string& message, std::chrono::milliseconds) {
  const std::shared_ptr<ShellTrayIcon> icon = tray_->current_icon();
  return icon != nullptr && icon->show_balloon(title, message);
}

}  // namespace lumastra::platform
