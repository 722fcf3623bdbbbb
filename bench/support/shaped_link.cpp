/*
 * Relays TCP connections from the bench's own network namespace into a second namespace, whose
 * loopback is rate-limited by tc and whose traffic is delayed by a one-way time. The constructor
 * creates the shaped namespace and brings its lo up; inside() runs a step there and then returns
 * to the home namespace. relay_to() listens on a home loopback port and serve() accepts on a
 * jthread. carry() connects each client to `host_port` inside the shaped namespace and runs two
 * Pumps, one per direction, which share a Traffic that decides when the connection is idle.
 */
#include "shaped_link.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.hpp"
#include "figures.hpp"

namespace bench {
namespace {

using namespace std::chrono_literals;
constexpr auto kIdleDrop = ShapedLink::kIdleDrop;

// The descriptor stays usable after this thread moves, so a later setns on it brings a thread back
// to this namespace.
int open_namespace() {
  const int fd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open this thread's network namespace");
  return fd;
}

void enter(int ns) {
  if (::setns(ns, CLONE_NEWNET) != 0) throw std::runtime_error("cannot enter a network namespace (root?)");
}

// run_measured throws unless the command exits with 0, so a failed ip or tc call stops the setup.
void run(std::vector<std::string> command) { run_measured(Launch{std::move(command)}); }

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; an error or a zero-byte send
// returns false.
bool write_all(int fd, const std::vector<char>& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// What both directions of a connection share to tell when it is idle: nothing read for the idle
// time, nothing queued in the relay and nothing unsent in either socket. A body that drains
// through the rate for seconds after the client has handed it over is not idle: the host's
// answer still comes.
struct Traffic {
  int client;
  int upstream;
  std::atomic<Clock::rep> last_move{Clock::now().time_since_epoch().count()};
  std::atomic<int> queued{0};

  void moved() { last_move = Clock::now().time_since_epoch().count(); }
  // Times are kept as raw tick counts so that they fit in an atomic. All four conditions must hold
  // at once: bytes still in a socket's send queue keep the connection alive after reads have
  // stopped.
  bool idle() const {
    return Clock::now().time_since_epoch().count() - last_move >= Clock::duration(kIdleDrop).count() && queued == 0 &&
           unsent(client) == 0 && unsent(upstream) == 0;
  }

 private:
  static int unsent(int fd) {
    int bytes = 0;
    // A failing ioctl counts as nothing unsent.
    return ::ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : 0;
  }
};

// One direction of a connection: what is read is written `delay` later, and never before
// `not_before`. An empty chunk marks the end.
struct Chunk {
  Clock::time_point read_at;
  std::vector<char> data;
};

class Pump {
 public:
  // The writer thread starts here and drains the queue that read_loop() fills on the caller's
  // thread. writer_ is the last member, so everything it uses is constructed before it.
  Pump(int from, int to, Clock::time_point not_before, std::chrono::milliseconds delay, Traffic& traffic)
      : from_(from), to_(to), not_before_(not_before), delay_(delay), traffic_(traffic),
        writer_([this] { write_loop(); }) {}

  // Reads until the end or an idle drop; returns when everything read has been written.
  void read_loop() {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      pollfd fd{from_, POLLIN, 0};
      // A quiet poll period ends the loop only when Traffic also reports idle. recv returning 0 or
      // an error ends it at once.
      const int ready = ::poll(&fd, 1, static_cast<int>(kIdleDrop.count()));
      if (ready == 0 && traffic_.idle()) break;
      if (ready == 0) continue;
      const ssize_t n = ::recv(from_, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      traffic_.moved();
      // queued goes up before the chunk is pushed, so idle() never sees zero while data sits
      // between the read and the write.
      ++traffic_.queued;
      push({Clock::now(), std::vector<char>(buffer.begin(), buffer.begin() + n)});
    }
    // The empty chunk stops the writer after everything queued before it, and the join makes
    // read_loop return only once all of that has been written.
    push({Clock::now(), {}});
    writer_.join();
  }

 private:
  void push(Chunk chunk) {
    {
      const std::lock_guard lock(mutex_);
      chunks_.push_back(std::move(chunk));
    }
    ready_.notify_one();
  }

  void write_loop() {
    for (;;) {
      Chunk chunk;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !chunks_.empty(); });
        chunk = std::move(chunks_.front());
        chunks_.pop_front();
      }
      if (chunk.data.empty()) break;
      // A chunk goes out `delay` after it was read, but never earlier than not_before_ + delay.
      std::this_thread::sleep_until(std::max(chunk.read_at, not_before_) + delay_);
      const bool written = write_all(to_, chunk.data);
      --traffic_.queued;
      // When a write fails, the loop stops; either way the pump then shuts its write side toward
      // `to_` and its read side of `from_`.
      if (!written) break;
    }
    ::shutdown(to_, SHUT_WR);
    ::shutdown(from_, SHUT_RD);
  }

  int from_;
  int to_;
  Clock::time_point not_before_;
  std::chrono::milliseconds delay_;
  Traffic& traffic_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Chunk> chunks_;
  std::thread writer_;
};

}  // namespace

// home_ is opened before unshare, so it refers to the bench's starting namespace. unshare moves
// this thread into a new namespace, whose descriptor becomes shaped_, and enter(home_) moves the
// thread back.
ShapedLink::ShapedLink(std::chrono::milliseconds one_way) : one_way_(one_way), home_(open_namespace()) {
  if (::unshare(CLONE_NEWNET) != 0) throw std::runtime_error("cannot make a network namespace (root?)");
  shaped_ = open_namespace();
  enter(home_);
  // The loopback of a new namespace starts down; it is brought up with an MTU of 1500.
  inside([] { run({"ip", "link", "set", "lo", "mtu", "1500", "up"}); });
}

ShapedLink::~ShapedLink() {
  // On Linux, shutting down the listener makes the blocked accept4 fail, so serve() sees stopping_
  // and the jthread can be joined before the descriptor is closed.
  stopping_ = true;
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ >= 0) ::close(listener_);
  ::close(shaped_);
  ::close(home_);
}

void ShapedLink::inside(const std::function<void()>& start) {
  // setns affects only the calling thread, so `start` and any process it spawns run in the shaped
  // namespace. The catch returns the thread home before rethrowing.
  enter(shaped_);
  try {
    start();
  } catch (...) {
    enter(home_);
    throw;
  }
  enter(home_);
}

void ShapedLink::set_rate(int mbit) {
  inside([mbit] {
    // Replaces lo's root qdisc with a token bucket: 8 gives "8mbit", with a 16 kB burst, and
    // packets wait at most 400 ms in the queue.
    run({"tc", "qdisc", "replace", "dev", "lo", "root", "tbf", "rate", std::to_string(mbit) + "mbit", "burst",
         "16kb", "latency", "400ms"});
  });
}

void ShapedLink::relay_to(int host_port) {
  host_port_ = host_port;
  // The listener is created on the calling thread's namespace. Port 0 lets the kernel choose a
  // port, which getsockname then reads back into port_.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("the relay cannot listen");
  port_ = ntohs(address.sin_port);
  acceptor_ = std::jthread([this] { serve(); });
}

void ShapedLink::serve() {
  while (!stopping_) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Failed accepts, including the one caused by the destructor's shutdown, go back to the
    // stopping_ check.
    if (client < 0) continue;
    std::thread([this, client] { carry(client); }).detach();
  }
}

// Each connection on threads of its own; the bench ends its programs before the link.
void ShapedLink::carry(int client) const {
  const Clock::time_point opened = Clock::now();
  int upstream = -1;
  // This connection's thread moves into the shaped namespace before it connects, so upstream
  // traffic crosses the shaped lo while the client socket stays at home. If setns or connect
  // fails, only the client is closed.
  if (::setns(shaped_, CLONE_NEWNET) == 0) {
    upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(host_port_);
    if (upstream >= 0 && ::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(upstream);
      upstream = -1;
    }
  }
  if (upstream >= 0) {
    Traffic traffic{client, upstream};
    Pump down(upstream, client, opened, one_way_, traffic);
    // The downstream pump reads on its own thread while the upstream pump reads on this one. Both
    // use `traffic` and `down` on this stack, hence the join before they go out of scope.
    std::thread back([&] { down.read_loop(); });
    // With one_way at 50 ms, a request read at open + 5 ms is written upstream at max(5, 100) + 50
    // = open + 150 ms, while each downstream chunk waits only its own 50 ms.
    Pump up(client, upstream, opened + 2 * one_way_, one_way_, traffic);
    up.read_loop();
    back.join();
    ::close(upstream);
  }
  ::close(client);
}

}  // namespace bench
