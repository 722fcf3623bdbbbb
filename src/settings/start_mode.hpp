#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumastra {

// Tells whether the system started the program at the user's login, as opposed to the user
// starting it, from the command line, the parent process, the up-time and the startup folders.
class StartMode {
 public:
  // `arguments`: the program's argument list, its start path first. `seconds_since_boot`: the
  // system's up-time.
  explicit StartMode(std::vector<std::string> arguments,
                     std::function<double()> seconds_since_boot = default_clock());

  // Never fails: a test that cannot be made counts as "no".
  bool is_windows_startup() const;

 private:
  static std::function<double()> default_clock();
  bool has_startup_argument() const;
  bool started_by_login_launcher() const;
  bool started_soon_after_boot() const;
  bool lies_in_a_startup_folder() const;

  std::vector<std::string> arguments_;
  std::function<double()> seconds_since_boot_;
};

}  // namespace lumastra
