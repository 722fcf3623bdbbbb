/*
 * Opens a link by starting xdg-open, found through PATH, with the link as its only argument and no
 * shell in between.
 */
#include "platform/browser/linux/xdg_browser.hpp"

#include <spawn.h>

#include <cstring>
#include <stdexcept>

#include "base/child_process.hpp"

extern char** environ;

namespace lumastra::platform {

void XdgBrowser::open(const std::string& url) {
  std::string program = "xdg-open";
  std::string argument = url;
  // posix_spawnp takes mutable char pointers, hence the local copies; the argument list ends with
  // a null.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) throw std::runtime_error("cannot start xdg-open: " + std::string(std::strerror(error)));
  reap_when_ended(pid);
}

}  // namespace lumastra::platform
