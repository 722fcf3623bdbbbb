#pragma once

#include <optional>
#include <string>

namespace lumastra::platform {

// The process that started this one, as far as the system tells.
struct ParentProcess {
  std::string executable_name;  // the base name of its executable file
  long long pid = 0;
  bool same_user = false;  // runs as the user this process runs as
};

// This process's parent; nothing when it has none. Throws when it cannot be looked up.
std::optional<ParentProcess> parent_process();

// Whether `parent` is one of the programs that start the user's login start-up entries.
bool is_login_launcher(const ParentProcess& parent);

// How long the system has been up, in seconds, time asleep included.
double seconds_since_boot();

}  // namespace lumastra::platform
