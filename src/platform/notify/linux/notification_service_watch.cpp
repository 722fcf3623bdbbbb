#include "platform/notify/linux/notification_service_watch.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/notify/linux/notification_service.hpp"

namespace lumastra::platform {
namespace {

// The bus daemon answers at once; a bus that does not is as good as none.
constexpr auto bus_timeout = std::chrono::milliseconds(500);

std::string owner_changes_rule(const std::string& name) {
  return "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
         "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
         name + "'";
}

}  // namespace

NotificationServiceWatch::NotificationServiceWatch(sdbus::IConnection& connection)
    : bus_(sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus")) {
  const std::string name(notification_service::name);
  owner_changes_ = connection.addMatch(owner_changes_rule(name), [this](sdbus::Message& signal) {
    std::string changed_name, old_owner, new_owner;
    signal >> changed_name >> old_owner >> new_owner;
    owned_ = !new_owner.empty();
  });
  bus_->callMethod("NameHasOwner")
      .onInterface("org.freedesktop.DBus")
      .withTimeout(bus_timeout)
      .withArguments(name)
      .storeResultsTo(owned_);
  // Read once: the services the bus can start change only when packages are installed.
  std::vector<std::string> activatable;
  bus_->callMethod("ListActivatableNames")
      .onInterface("org.freedesktop.DBus")
      .withTimeout(bus_timeout)
      .storeResultsTo(activatable);
  activatable_ = std::find(activatable.begin(), activatable.end(), name) != activatable.end();
}

}  // namespace lumastra::platform
