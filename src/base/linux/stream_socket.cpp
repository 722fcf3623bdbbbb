#include "base/stream_socket.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace lumastra::platform {
namespace {

bool peer_gone(int error) { return error == EPIPE || error == ECONNRESET; }

}  // namespace

bool send_all(int socket, std::string_view bytes, const char* what) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (peer_gone(errno)) {
      return false;
    } else if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), what);
    }
  }
  return true;
}

std::size_t receive_exact(int socket, char* out, std::size_t length, const char* what) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::recv(socket, out + got, length - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || peer_gone(errno)) {
      return got;
    } else if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), what);
    }
  }
  return got;
}

bool wait_readable(int socket, std::chrono::milliseconds limit) {
  pollfd watched{socket, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&watched, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace lumastra::platform
