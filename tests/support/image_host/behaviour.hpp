#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace image_host {

enum class Mode { normal, reply, hang, close, reset, stall, flood, trickle };

// How the host answers uploads until the next command.
struct Behaviour {
  Mode mode = Mode::normal;
  int status = 200;                         // reply mode
  std::string body;                         // reply mode, sent verbatim
  std::string content_type = "text/plain";  // reply mode
  std::chrono::milliseconds delay{0};       // normal and reply modes: wait before answering;
                                            // trickle mode: between two bytes
  std::uint64_t read_rate = 0;              // bytes per second; 0 reads at full speed
  std::optional<std::string> filename;      // normal mode: the file name to answer with
  std::optional<std::uint64_t> body_bytes;  // flood mode: the body's length; none: endless
  std::optional<std::string> names_from;    // the mode holds only for images named so at the
                                            // start; others are answered normally
};

// Throws std::invalid_argument on an unknown key, mode or a value of the wrong kind.
Behaviour parse_behaviour(const nlohmann::json& command);

const char* mode_name(Mode mode);

// The behaviour in force, shared by the command reader and the request handlers. Waits made
// through it end early when the behaviour changes or the host stops.
class BehaviourControl {
 public:
  struct Snapshot {
    Behaviour behaviour;
    std::uint64_t generation;
  };

  Snapshot current() const;
  void set(Behaviour behaviour);
  void stop();

  // False when the host is stopping.
  bool sleep_for(std::chrono::steady_clock::duration duration) const;
  bool sleep_until(std::chrono::steady_clock::time_point deadline) const;
  // Blocks while the behaviour of `generation` is in force and the host runs.
  void wait_for_change(std::uint64_t generation) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Behaviour behaviour_;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
};

}  // namespace image_host
