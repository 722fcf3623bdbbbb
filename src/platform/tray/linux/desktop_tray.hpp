#pragma once

#include <memory>

#include "platform/tray/tray.hpp"

namespace lumastra::platform {

// The tray of an X11 desktop: a StatusNotifierItem when a StatusNotifierWatcher takes it,
// otherwise an XEmbed icon when the screen has a system tray manager; with neither, the
// item waits for a watcher to appear.
class DesktopTray final : public Tray {
 public:
  std::shared_ptr<TrayIcon> create_icon(TrayIconContent content) override;
};

}  // namespace lumastra::platform
