// Prints whether start-mode detection takes this start for one made at login, for tests that
// start it from other programs and places. The up-time is fixed well past the login window.
#include <cstdio>
#include <string>
#include <vector>

#include "settings/start_mode.hpp"

int main(int argc, char** argv) {
  const lumastra::StartMode mode(std::vector<std::string>(argv, argv + argc), [] { return 3600.0; });
  std::puts(mode.is_windows_startup() ? "yes" : "no");
  return 0;
}
