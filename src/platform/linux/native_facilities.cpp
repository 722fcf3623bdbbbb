/*
 * Builds the Linux set of desktop facilities. The notifier, the single-instance service and the
 * tray are given one shared DbusLoop, so they share its bus connection. The clipboard, browser,
 * hotkey and capture are made without it.
 */
#include "platform/browser/linux/xdg_browser.hpp"
#include "platform/capture/linux/x11_screen_capture.hpp"
#include "platform/clipboard/linux/x11_clipboard.hpp"
#include "platform/facilities.hpp"
#include "platform/hotkey/linux/xi2_hotkey.hpp"
#include "platform/instance/linux/dbus_single_instance.hpp"
#include "platform/notify/linux/dbus_notifier.hpp"
#include "platform/tray/linux/desktop_tray.hpp"
#include "platform/linux/dbus_loop.hpp"
#include "platform/clipboard/linux/x11_clipboard.hpp"
#include "platform/capture/linux/x11_screen_capture.hpp"
#include "platform/browser/linux/xdg_browser.hpp"

namespace lumastra::platform {

Facilities native_facilities() {
  // The tray, the notifier and the single-instance service share one session-bus connection.
  const auto bus = std::make_shared<DbusLoop>();
  Facilities facilities;
  facilities.clipboard = std::make_shared<X11Clipboard>();
  facilities.notifier = std::make_shared<DbusNotifier>(bus);
  facilities.browser = std::make_shared<XdgBrowser>();
  facilities.hotkey = std::make_shared<Xi2Hotkey>();
  facilities.screen_capture = std::make_shared<X11ScreenCapture>();
  // kBusName is the bus name this process claims to stay the only running instance.
  facilities.single_instance = std::make_shared<DbusSingleInstance>(DbusSingleInstance::kBusName, bus);
  facilities.tray = std::make_shared<DesktopTray>(bus);
  return facilities;
}

}  // namespace lumastra::platform
