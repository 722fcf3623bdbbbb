#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/tray/tray.hpp"
#include "platform/linux/dbus_loop.hpp"

namespace sdbus {
class IConnection;
class IObject;
class IProxy;
class Error;
}  // namespace sdbus

namespace lumastra::platform {

class DbusMenu;

// A StatusNotifierItem with its menu, on the program's session-bus connection and loop. The item
// is shown by owning its bus name and registering it with the StatusNotifierWatcher; hiding
// gives the name up, which every watcher takes as the item leaving (hosts ignore Passive).
// A watcher that appears later, or comes back, is registered with again.
class SniIcon final : public TrayIcon {
 public:
  // An icon of its own makes a connection of its own.
  explicit SniIcon(TrayIconContent content, std::shared_ptr<DbusLoop> bus = std::make_shared<DbusLoop>());
  ~SniIcon() override;
  SniIcon(const SniIcon&) = delete;
  SniIcon& operator=(const SniIcon&) = delete;

  void set_click_handlers(std::function<void()> click, std::function<void()> double_click) override;
  void run_detached() override;
  void set_visible(bool visible) override;
  void stop() override;

  // The bus name the item is published under.
  const std::string& service_name() const { return service_; }

 private:
  // Loop thread only, as everything below.
  void start_on_loop(sdbus::IConnection& connection);
  void export_item();
  void watch_for_watcher();
  // `done` gets the error of the attempt, or null.
  void register_with_watcher(std::function<void(const sdbus::Error*)> done);
  void show_on_loop();
  void hide_on_loop();
  void drop_objects();

  TrayIconContent content_;
  std::function<void()> click_;
  std::function<void()> double_click_;
  std::string service_;
  std::shared_ptr<DbusLoop> loop_;
  std::atomic<bool> started_ = false;
  // Loop thread only once started; none once stopped or the bus is lost.
  sdbus::IConnection* connection_ = nullptr;
  std::unique_ptr<DbusMenu> menu_;
  std::unique_ptr<sdbus::IObject> item_;
  std::shared_ptr<sdbus::IProxy> watcher_;
  std::unique_ptr<sdbus::IProxy> bus_;
  int loss_handler_ = 0;
  bool visible_ = true;
  std::once_flag stopped_;
};

}  // namespace lumastra::platform
