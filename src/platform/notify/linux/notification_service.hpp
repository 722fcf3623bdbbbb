#pragma once

#include <string_view>

namespace lumastra::platform::notification_service {

// The freedesktop notification server's address on the session bus.
inline constexpr std::string_view name = "org.freedesktop.Notifications";
inline constexpr std::string_view object_path = "/org/freedesktop/Notifications";
inline constexpr std::string_view interface = "org.freedesktop.Notifications";

}  // namespace lumastra::platform::notification_service
