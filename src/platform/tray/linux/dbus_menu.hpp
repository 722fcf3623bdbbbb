#pragma once

#include <memory>
#include <vector>

#include "platform/tray/tray.hpp"

namespace sdbus {
class IConnection;
class IObject;
}  // namespace sdbus

namespace lumastra::platform {

// A flat menu of plain items published as com.canonical.dbusmenu: item ids are 1.. in order,
// 0 the root. An Event "clicked" calls the item's action on the connection's loop thread.
class DbusMenu {
 public:
  static constexpr const char* object_path = "/MenuBar";

  DbusMenu(sdbus::IConnection& connection, std::vector<TrayMenuItem> items);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

 private:
  void on_event(int id, const std::string& event_id);

  std::vector<TrayMenuItem> items_;
  std::unique_ptr<sdbus::IObject> object_;
};

}  // namespace lumastra::platform
