/*
 * Makes each tray icon a StatusNotifierItem, with its own session-bus connection.
 */
#include "platform/tray/linux/sni_tray.hpp"

#include "platform/tray/linux/sni_icon.hpp"

namespace lumastra::platform {

std::shared_ptr<TrayIcon> SniTray::create_icon(TrayIconContent content) {
  return std::make_shared<SniIcon>(std::move(content));
}

}  // namespace lumastra::platform
