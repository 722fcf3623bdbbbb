#pragma once

#include <optional>
#include <string>

namespace lumastra::platform {

// Whether a parent process named `executable_name` that started `seconds_after_its_start` after
// its own start (nothing when unknown) started this program at login. Explorer starts the
// Startup folder's entries as it starts with the session, but it is also the parent of every
// double-click: only a start within a minute of its own counts.
bool is_login_launcher_start(const std::string& executable_name, std::optional<double> seconds_after_its_start);

}  // namespace lumastra::platform
