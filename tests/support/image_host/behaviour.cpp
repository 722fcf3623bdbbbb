/*
 * Turns a JSON command object into a Behaviour, checking every key and value kind, and holds the
 * behaviour in force behind one mutex with a generation counter that grows on each set. All waits
 * share one condition variable: sleeps end early only when the host stops, while wait_for_change
 * also ends once the generation differs from the one the caller passes, such as the one from its
 * snapshot of current().
 */
#include "behaviour.hpp"

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace image_host {

namespace {

// Matches through mode_name, so the spelling accepted equals the spelling printed; a mode added to
// the enum must also join this list.
Mode parse_mode(const std::string& name) {
  for (const Mode mode :
       {Mode::normal, Mode::reply, Mode::hang, Mode::close, Mode::reset, Mode::stall, Mode::flood, Mode::trickle})
    if (name == mode_name(mode)) return mode;
  throw std::invalid_argument("unknown mode \"" + name + "\"");
}

[[noreturn]] void bad_value(const std::string& key) {
  throw std::invalid_argument("bad value for \"" + key + "\"");
}

std::string text(const nlohmann::json& value, const std::string& key) {
  if (!value.is_string()) bad_value(key);
  return value.get<std::string>();
}

// Parsed JSON stores non-negative integers as unsigned, so delay_ms of -5 or 1.5 is a bad value
// rather than a wrapped count.
std::uint64_t count(const nlohmann::json& value, const std::string& key) {
  if (!value.is_number_unsigned()) bad_value(key);
  return value.get<std::uint64_t>();
}

// Bytes that a JSON string cannot carry (text in another encoding than UTF-8), as hex digits.
std::string hex_bytes(const nlohmann::json& value, const std::string& key) {
  // Two hex digits per byte: "0aff" gives the bytes 0x0A and 0xFF; an odd count such as "abc" is a
  // bad value.
  const std::string digits = text(value, key);
  if (digits.size() % 2 != 0) bad_value(key);
  std::string bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned byte = 0;
    // from_chars sees exactly two characters and must use both, so "0g" stops after one digit and
    // fails; both letter cases are accepted.
    const auto [end, error] = std::from_chars(digits.data() + i, digits.data() + i + 2, byte, 16);
    if (error != std::errc() || end != digits.data() + i + 2) bad_value(key);
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

int status_code(const nlohmann::json& value) {
  // The 100 to 999 range is checked on the 64-bit value before narrowing to int, so a huge number
  // cannot wrap into range, and 200.0 is rejected as not an integer.
  if (!value.is_number_integer() || value.get<std::int64_t>() < 100 ||
      value.get<std::int64_t>() > 999)
    throw std::invalid_argument("status must be a three-digit number");
  return value.get<int>();
}

}  // namespace

const char* mode_name(Mode mode) {
  switch (mode) {
    case Mode::normal: return "normal";
    case Mode::reply: return "reply";
    case Mode::hang: return "hang";
    case Mode::close: return "close";
    case Mode::reset: return "reset";
    case Mode::stall: return "stall";
    case Mode::flood: return "flood";
    case Mode::trickle: return "trickle";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "?";
}

Behaviour parse_behaviour(const nlohmann::json& command) {
  if (!command.is_object()) throw std::invalid_argument("a command is a JSON object");
  Behaviour behaviour;
  // Absent keys keep Behaviour's defaults, so each command replaces the whole behaviour rather
  // than patching it; nlohmann::json keeps keys sorted, so with both "body" and "body_hex" given,
  // body_hex comes later and wins.
  for (const auto& [key, value] : command.items()) {
    if (key == "mode")
      behaviour.mode = parse_mode(text(value, key));
    else if (key == "status")
      behaviour.status = status_code(value);
    else if (key == "body")
      behaviour.body = text(value, key);
    else if (key == "body_hex")
      behaviour.body = hex_bytes(value, key);
    else if (key == "content_type")
      behaviour.content_type = text(value, key);
    else if (key == "delay_ms")
      behaviour.delay = std::chrono::milliseconds(count(value, key));
    else if (key == "read_rate")
      behaviour.read_rate = count(value, key);
    else if (key == "filename")
      behaviour.filename = text(value, key);
    else if (key == "body_bytes")
      behaviour.body_bytes = count(value, key);
    else if (key == "names_from")
      behaviour.names_from = text(value, key);
    else
      throw std::invalid_argument("unknown key \"" + key + "\"");
  }
  return behaviour;
}

BehaviourControl::Snapshot BehaviourControl::current() const {
  std::lock_guard lock(mutex_);
  return {behaviour_, generation_};
}

void BehaviourControl::set(Behaviour behaviour) {
  {
    std::lock_guard lock(mutex_);
    behaviour_ = std::move(behaviour);
    // Bumped under the same lock as the behaviour, so a snapshot always pairs a behaviour with its
    // own generation.
    ++generation_;
  }
  // Notified after unlocking so woken threads need not wait on the mutex; all are woken because
  // sleepers and change waiters share the variable.
  changed_.notify_all();
}

void BehaviourControl::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

bool BehaviourControl::sleep_for(std::chrono::steady_clock::duration duration) const {
  return sleep_until(std::chrono::steady_clock::now() + duration);
}

bool BehaviourControl::sleep_until(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  // The predicate watches only stopping_: a behaviour change wakes the sleeper, which goes back to
  // sleep. False when stopping, even at once if already stopped; true when the deadline passes.
  return !changed_.wait_until(lock, deadline, [this] { return stopping_; });
}

void BehaviourControl::wait_for_change(std::uint64_t generation) const {
  std::unique_lock lock(mutex_);
  // Returns at once for a generation already stale; a stop also ends it, and the caller cannot
  // tell which from the return.
  changed_.wait(lock, [&] { return stopping_ || generation_ != generation; });
}

}  // namespace image_host
