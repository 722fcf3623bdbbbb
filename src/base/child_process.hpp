#pragma once

#include <filesystem>

// A helper program in a process of its own, spoken to over a stream socket (base/stream_socket.hpp).
// Linux bodies only: the Windows program starts no helper.
namespace lumastra::platform {

// Waits for the end of the child process `pid` on a thread of its own, so that it is not left
// a zombie.
void reap_when_ended(long long pid);

// A program started with one end of a stream socket as its standard input. The other end stays
// with this object, out of every other child, so that the program sees the end of its stream
// when the object goes. The child is reaped (reap_when_ended).
class ChildWithSocket {
 public:
  // Throws std::runtime_error naming the program when it cannot be started.
  explicit ChildWithSocket(const std::filesystem::path& program);
  ~ChildWithSocket();
  ChildWithSocket(const ChildWithSocket&) = delete;
  ChildWithSocket& operator=(const ChildWithSocket&) = delete;

  int socket() const { return socket_; }

 private:
  int socket_ = -1;
};

// In the child: its end of the socket to the program that started it.
int parent_socket();

// In the child: the process gets SIGTERM when the thread that started it ends, so that work in
// progress goes with its caller.
void end_with_parent();

}  // namespace lumastra::platform
