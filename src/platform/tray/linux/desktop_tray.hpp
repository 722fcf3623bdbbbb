#pragma once

#include <memory>
#include <utility>

#include "platform/tray/tray.hpp"
#include "platform/linux/dbus_loop.hpp"

namespace lumastra::platform {

// The tray of an X11 desktop: a StatusNotifierItem when a StatusNotifierWatcher takes it,
// otherwise an XEmbed icon when the screen has a system tray manager; with neither, the
// item waits for a watcher to appear.
class DesktopTray final : public Tray {
 public:
  // A tray of its own makes a connection of its own.
  explicit DesktopTray(std::shared_ptr<DbusLoop> bus = std::make_shared<DbusLoop>()) : bus_(std::move(bus)) {}
  std::shared_ptr<TrayIcon> create_icon(TrayIconContent content) override;

 private:
  std::shared_ptr<DbusLoop> bus_;
};

}  // namespace lumastra::platform
