#include "platform/browser/windows/shell_browser.hpp"
#include "platform/capture/windows/gdi_screen_capture.hpp"
#include "platform/clipboard/windows/win32_clipboard.hpp"
#include "platform/facilities.hpp"
#include "platform/hotkey/windows/keyboard_hook_hotkey.hpp"
#include "platform/instance/windows/mutex_single_instance.hpp"
#include "platform/notify/windows/balloon_notifier.hpp"
#include "platform/tray/windows/shell_tray.hpp"

namespace lumastra::platform {

// Made on the main thread before any window: the DPI setting must come first, and the
// clipboard's window belongs to the thread that makes it.
Facilities native_facilities() {
  make_dpi_aware();
  const auto tray = std::make_shared<ShellTray>();
  Facilities facilities;
  facilities.clipboard = std::make_shared<Win32Clipboard>();
  facilities.notifier = std::make_shared<BalloonNotifier>(tray);
  facilities.browser = std::make_shared<ShellBrowser>();
  facilities.hotkey = std::make_shared<KeyboardHookHotkey>();
  facilities.screen_capture = std::make_shared<GdiScreenCapture>();
  facilities.single_instance = std::make_shared<MutexSingleInstance>();
  facilities.tray = tray;
  return facilities;
}

}  // namespace lumastra::platform
