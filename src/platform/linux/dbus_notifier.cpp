/*
 * Sends a toast only when the probe finds a notification server, and returns false otherwise.
 * call_once makes the worker on the first toast that finds a server, so the worker is made only
 * once even when several threads notify.
 */
#include "platform/linux/dbus_notifier.hpp"

#include <cstdint>

#include "platform/linux/notification_markup.hpp"
#include "platform/linux/notification_service_probe.hpp"
#include "platform/linux/notify_worker.hpp"

namespace lumastra::platform {

DbusNotifier::DbusNotifier() : probe_(std::make_unique<NotificationServiceProbe>()) {}

DbusNotifier::~DbusNotifier() = default;

bool DbusNotifier::notify(const std::string& title, const std::string& message,
                          std::chrono::milliseconds display_time) {
  if (!probe_->available()) return false;
  // Started here, not with the facility, for the reason X11Clipboard gives.
  std::call_once(worker_started_, [this] { worker_ = std::make_unique<NotifyWorker>(); });
  // Only the message is escaped as markup. The display time goes as a 32-bit count of
  // milliseconds.
  worker_->post(Toast{title, escape_markup(message),
                      static_cast<std::int32_t>(display_time.count())});
  return true;
}

}  // namespace lumastra::platform
