#include "platform/facilities.hpp"
#include "platform/windows/shell_browser.hpp"
#include "platform/windows/unavailable_facilities.hpp"

namespace lumastra::platform {

Facilities native_facilities() {
  Facilities facilities;
  facilities.clipboard = std::make_shared<UnavailableClipboard>();
  facilities.notifier = std::make_shared<UnavailableNotifier>();
  facilities.browser = std::make_shared<ShellBrowser>();
  facilities.hotkey = std::make_shared<UnavailableHotkey>();
  facilities.screen_capture = std::make_shared<UnavailableScreenCapture>();
  return facilities;
}

}  // namespace lumastra::platform
