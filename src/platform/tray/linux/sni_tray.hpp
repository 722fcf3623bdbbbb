#pragma once

#include "platform/tray/tray.hpp"

namespace lumastra::platform {

// Tray icons as StatusNotifierItems on the session bus.
class SniTray final : public Tray {
 public:
  std::shared_ptr<TrayIcon> create_icon(TrayIconContent content) override;
};

}  // namespace lumastra::platform
