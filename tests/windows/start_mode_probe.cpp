// Answers "yes" or "no": whether start-mode detection takes this start for one at login. The
// smoke test starts it in the ways a login or a user would.
#include <iostream>
#include <string>
#include <vector>

#include "settings/start_mode.hpp"

int main(int argc, char** argv) {
  const lumastra::StartMode mode(std::vector<std::string>(argv, argv + argc));
  std::cout << (mode.is_windows_startup() ? "yes" : "no") << std::endl;
}
