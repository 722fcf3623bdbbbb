#pragma once

#include <cstdint>

namespace lumastra::platform {

// Bytes that the peer has acknowledged plus bytes received on a TCP socket: movement on the
// wire, which a transfer's own counters miss while the kernel drains its buffers. Zero when
// the socket cannot tell.
std::uint64_t socket_bytes_moved(int socket);
// Bytes that the peer has acknowledged on a TCP socket, over the connection's life: what the
// host has taken of an upload, where a transfer's own counter tells what went into the kernel.
// Zero when the socket cannot tell.
std::uint64_t socket_bytes_acked(int socket);

}  // namespace lumastra::platform
