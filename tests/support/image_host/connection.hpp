#pragma once

namespace image_host {

// cpp-httplib hands a handler no socket, so the host finds a connection by its two ports
// among its own descriptors and shuts it down: the peer sees the connection end with no reply.
void drop_connection(int local_port, int remote_port);

// Aborts the connection: the peer receives a reset instead of an orderly end.
void reset_connection(int local_port, int remote_port);

// Shrinks the connection's receive buffer, so that a slow reader slows the peer's sending
// instead of letting the kernel take in the whole body at once.
void limit_receive_buffer(int local_port, int remote_port, int bytes);

// Ends every connection accepted on `local_port`, so that workers waiting on idle
// keep-alive connections return at once when the host stops.
void drop_all_connections(int local_port);

}  // namespace image_host
