#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/tray/tray.hpp"

namespace sdbus {
class IConnection;
class IObject;
class IProxy;
class Error;
}  // namespace sdbus

namespace lumastra::platform {

class DbusLoop;
class DbusMenu;

// A StatusNotifierItem with its menu, on a bus connection and loop thread of its own. The item
// is shown by owning its bus name and registering it with the StatusNotifierWatcher; hiding
// gives the name up, which every watcher takes as the item leaving (hosts ignore Passive).
// A watcher that appears later, or comes back, is registered with again.
class SniIcon final : public TrayIcon {
 public:
  explicit SniIcon(TrayIconContent content);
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
  void export_item();
  void watch_for_watcher();
  // Loop thread only. `done` gets the error of the attempt, or null.
  void register_with_watcher(std::function<void(const sdbus::Error*)> done);
  void show_on_loop();
  void hide_on_loop();

  TrayIconContent content_;
  std::function<void()> click_;
  std::function<void()> double_click_;
  std::string service_;
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<DbusMenu> menu_;
  std::unique_ptr<sdbus::IObject> item_;
  std::unique_ptr<sdbus::IProxy> watcher_;
  std::unique_ptr<sdbus::IProxy> bus_;
  std::unique_ptr<DbusLoop> loop_;
  bool visible_ = true;  // loop thread only once the loop runs
  std::once_flag stopped_;
};

}  // namespace lumastra::platform
