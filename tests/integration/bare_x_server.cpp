#include "bare_x_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// Reads the display number that Xvfb writes, with a newline, once it accepts clients.
std::string read_display_number(int fd) {
  std::string number;
  char c = 0;
  while (number.empty() || number.back() != '\n') {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 15000) <= 0 || read(fd, &c, 1) != 1) {
      throw std::runtime_error("Xvfb did not start");
    }
    number += c;
  }
  number.pop_back();
  return number;
}

}  // namespace

BareXServer::BareXServer(const std::vector<std::string>& options) {
  int ready[2];
  // The write end is left open across exec: it is the one Xvfb reports on.
  if (pipe(ready) != 0) throw std::runtime_error("pipe");
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  std::vector<std::string> argv{"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                "1920x1080x24", "-nolisten", "tcp", "-noreset"};
  argv.insert(argv.end(), options.begin(), options.end());
  try {
    xvfb_ = std::make_unique<ChildProcess>(argv);
  } catch (...) {
    close(ready[0]);
    close(ready[1]);
    throw;
  }
  close(ready[1]);
  try {
    display_ = ":" + read_display_number(ready[0]);
  } catch (...) {
    close(ready[0]);
    throw;
  }
  close(ready[0]);
}
