#include "platform/facilities.hpp"
#include "platform/linux/dbus_notifier.hpp"
#include "platform/linux/x11_clipboard.hpp"

namespace lumastra::platform {

Facilities native_facilities() {
  return {std::make_shared<X11Clipboard>(), std::make_shared<DbusNotifier>()};
}

}  // namespace lumastra::platform
