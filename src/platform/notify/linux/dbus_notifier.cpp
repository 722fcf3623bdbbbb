#include "platform/notify/linux/dbus_notifier.hpp"

#include <cstdint>
#include <utility>

#include "platform/notify/linux/notification_markup.hpp"
#include "platform/notify/linux/notify_worker.hpp"

namespace lumastra::platform {
namespace {

// A bus answers in a few milliseconds; one that takes longer counts as none for this toast.
constexpr auto first_answer_limit = std::chrono::seconds(1);

}  // namespace

DbusNotifier::DbusNotifier(std::shared_ptr<DbusLoop> bus) : bus_(std::move(bus)) {}

DbusNotifier::~DbusNotifier() = default;

bool DbusNotifier::notify(const std::string& title, const std::string& message,
                          std::chrono::milliseconds display_time) {
  // Started here, not with the facility, for the reason X11Clipboard gives.
  std::call_once(worker_started_, [this] { 
    worker_ = std::make_unique<NotifyWorker>(bus_);
  });
  if (!worker_->service_available(first_answer_limit)) return false;
  worker_->post(Toast{title, escape_markup(message),
                      static_cast<std::int32_t>(display_time.count())});
  return true;
}

}  // namespace lumastra::platform
