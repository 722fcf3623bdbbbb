#include "settings/start_mode.hpp"

#include <algorithm>
#include <filesystem>

#include "base/utf8_path.hpp"
#include "log/log.hpp"
#include "platform/autostart/login_start.hpp"
#include "platform/autostart/process_info.hpp"

namespace lumastra {

namespace fs = std::filesystem;

StartMode::StartMode(std::vector<std::string> arguments, std::function<double()> seconds_since_boot)
    : arguments_(std::move(arguments)), seconds_since_boot_(std::move(seconds_since_boot)) {}

std::function<double()> StartMode::default_clock() { return platform::seconds_since_boot; }

bool StartMode::is_windows_startup() const {
  try {
    if (has_startup_argument()) return true;
    using Test = bool (StartMode::*)() const;
    for (const Test test : {&StartMode::started_by_login_launcher, &StartMode::started_soon_after_boot,
                            &StartMode::lies_in_a_startup_folder}) {
      try {
        if ((this->*test)()) return true;
      } catch (const std::exception&) {
        // A test whose facts cannot be had says no, silently.
      }
    }
    return false;
  } catch (const std::exception& e) {
    log_line(std::string("Windows startup detection error: ") + e.what());
    return false;
  }
}

bool StartMode::has_startup_argument() const {
  return arguments_.size() > 1 && std::find(arguments_.begin(), arguments_.end(), "--startup") != arguments_.end();
}

bool StartMode::started_by_login_launcher() const {
  const auto parent = platform::parent_process();
  return parent && platform::is_login_launcher(*parent);
}

bool StartMode::started_soon_after_boot() const { return seconds_since_boot_() < 60.0; }

// The program lying in a startup folder, or linked from one, and started from there. A folder
// or an entry that cannot be examined ends the search.
bool StartMode::lies_in_a_startup_folder() const {
  for (const fs::path& folder : platform::startup_folders()) {
    if (!fs::exists(folder)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (platform::is_startup_entry_name(platform::utf8_of(entry.path().filename())) && platform::is_this_program(entry.path()))
        return true;
  }
  return false;
}

}  // namespace lumastra
