/*
 * Finds sockets among the process's own descriptors by listing /proc/self/fd and matching each
 * connected socket's local and peer ports, then acts on the matches. for_each_connection does the
 * one scan; each public function pairs a matcher with an action: shutting both directions,
 * disconnecting with AF_UNSPEC, or setting SO_RCVBUF. The descriptors stay open, so the server
 * code that owns them still closes them.
 */
#include "connection.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <functional>
#include <string>

namespace image_host {

namespace {

// Gives the port in host byte order for IPv4 and IPv6, and -1 for any other family, so such a
// socket never matches a real port.
int port_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

struct Ports {
  int local;
  int remote;
};

// The fstat check skips files, pipes and the directory scan's own descriptor. A listening socket
// has no peer, so getpeername fails and it is never matched.
bool connection_ports(int fd, Ports& ports) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
  sockaddr_storage local{}, remote{};
  socklen_t local_size = sizeof local, remote_size = sizeof remote;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_size) != 0)
    return false;
  ports = {port_of(local), port_of(remote)};
  return true;
}

void for_each_connection(const std::function<bool(const Ports&)>& matches,
                         const std::function<void(int fd)>& action) {
  std::error_code error;
  // The error_code overload turns a failure to open the directory into an empty scan instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string name = entry.path().filename().string();
    int fd = -1;
    // Any entry whose name does not start with a number is skipped.
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc{}) continue;
    Ports ports{};
    if (connection_ports(fd, ports) && matches(ports)) action(fd);
  }
}

// Ends both directions without closing the descriptor, which stays with the server that owns it.
const auto shut_down = [](int fd) { shutdown(fd, SHUT_RDWR); };

std::function<bool(const Ports&)> is_connection(int local_port, int remote_port) {
  return
      [=](const Ports& ports) { return ports.local == local_port && ports.remote == remote_port; };
}

}  // namespace

void drop_connection(int local_port, int remote_port) {
  for_each_connection(is_connection(local_port, remote_port), shut_down);
}

// Disconnecting a TCP socket by connecting it to AF_UNSPEC sends a reset, and leaves the
// descriptor to cpp-httplib, which closes it.
void reset_connection(int local_port, int remote_port) {
  for_each_connection(is_connection(local_port, remote_port), [](int fd) {
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    connect(fd, &unspecified, sizeof unspecified);
  });
}

void limit_receive_buffer(int local_port, int remote_port, int bytes) {
  // The setsockopt result is ignored; a descriptor that refuses the option keeps its buffer.
  for_each_connection(is_connection(local_port, remote_port), [bytes](int fd) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  });
}

// Matches on the local port alone, so every accepted connection is ended, but not the listening
// socket, which has no peer.
void drop_all_connections(int local_port) {
  for_each_connection([&](const Ports& ports) { return ports.local == local_port; }, shut_down);
}

}  // namespace image_host
