/*
 * Asks the kernel for the socket's TCP_INFO record and reads its counters. A negative descriptor
 * or a failed query gives a zeroed record, so both functions return zero.
 */
#include "platform/network/socket_progress.hpp"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace lumastra::platform {

namespace {

tcp_info info_of(int socket) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (socket < 0 || ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return {};
  return info;
}

}  // namespace

std::uint64_t socket_bytes_moved(int socket) {
  const tcp_info info = info_of(socket);
  return info.tcpi_bytes_acked + info.tcpi_bytes_received;
}

std::uint64_t socket_bytes_acked(int socket) { return info_of(socket).tcpi_bytes_acked; }

}  // namespace lumastra::platform
