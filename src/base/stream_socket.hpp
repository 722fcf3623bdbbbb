#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

// Whole reads and writes on a stream socket, whose other end may go at any time. Failures other
// than the other end's going throw std::system_error with `what`. Linux bodies only.
namespace lumastra::platform {

// Writes all of `bytes`; false when the other end has gone, which raises no SIGPIPE.
bool send_all(int socket, std::string_view bytes, const char* what);

// How much of `length` bytes a read got: all of them, or fewer when the stream ended first.
std::size_t receive_exact(int socket, char* out, std::size_t length, const char* what);

// Whether the socket has something to read (bytes or its end) within `limit`.
bool wait_readable(int socket, std::chrono::milliseconds limit);

}  // namespace lumastra::platform
