#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// A home or office uplink between our programs and the test image host, made on this machine
// without netem: the host runs in a network namespace of the bench's own whose loopback tbf
// holds to a rate, and a relay on our loopback holds each chunk a fixed time each way before
// passing it on. A connection's set-up costs one round trip more before its first byte goes
// out, as TCP's hand-shake would. The relay drops a connection idle for half a second (nothing
// read, nothing left to send), so that each press opens its own, as after the minutes between a
// user's screenshots.
namespace bench {

class ShapedLink {
 public:
  static constexpr std::chrono::milliseconds kIdleDrop{500};

  // Enters a new network namespace on this thread for `start_host`, then comes back; needs root.
  explicit ShapedLink(std::chrono::milliseconds one_way);
  ~ShapedLink();
  ShapedLink(const ShapedLink&) = delete;
  ShapedLink& operator=(const ShapedLink&) = delete;

  // Runs `start` inside the namespace: what it spawns or binds lives there.
  void inside(const std::function<void()>& start);
  // Shapes the namespace's loopback to `mbit` per second, both ways.
  void set_rate(int mbit);
  // Starts relaying our loopback's port() to the namespace's `host_port`.
  void relay_to(int host_port);
  int port() const { return port_; }

 private:
  void serve();
  void carry(int client) const;

  std::chrono::milliseconds one_way_;
  int home_ = -1;
  int shaped_ = -1;
  int listener_ = -1;
  int port_ = 0;
  int host_port_ = 0;
  std::atomic<bool> stopping_{false};
  std::jthread acceptor_;
};

}  // namespace bench
