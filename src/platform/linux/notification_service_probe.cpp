#include "platform/linux/notification_service_probe.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/linux/notification_service.hpp"

namespace lumastra::platform {
namespace {

// The bus daemon answers at once; a bus that does not is as good as none.
constexpr auto bus_timeout = std::chrono::milliseconds(500);

}  // namespace

bool NotificationServiceProbe::available() {
  std::lock_guard lock(mutex_);
  try {
    return ask_bus();
  } catch (const sdbus::Error&) {
    bus_.reset();
    connection_.reset();
    return false;
  }
}

// A server counts when it runs now or when the bus would start it for our call. Without
// either, the call would only fail, so we say so at once.
bool NotificationServiceProbe::ask_bus() {
  if (!bus_) {
    connection_ = sdbus::createSessionBusConnection();
    bus_ = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  }
  const std::string name(notification_service::name);
  bool has_owner = false;
  bus_->callMethod("NameHasOwner")
      .onInterface("org.freedesktop.DBus")
      .withTimeout(bus_timeout)
      .withArguments(name)
      .storeResultsTo(has_owner);
  if (has_owner) return true;

  std::vector<std::string> activatable;
  bus_->callMethod("ListActivatableNames")
      .onInterface("org.freedesktop.DBus")
      .withTimeout(bus_timeout)
      .storeResultsTo(activatable);
  return std::find(activatable.begin(), activatable.end(), name) != activatable.end();
}

}  // namespace lumastra::platform
