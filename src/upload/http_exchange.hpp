#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

namespace lumastra::http {

// How many of the form's bytes the host has taken, of how many.
using ProgressReport = std::function<void(std::uint64_t sent, std::uint64_t total)>;

// One file posted as the upload's multipart form.
struct FormPost {
  std::string endpoint;
  std::filesystem::path file;
  std::string filename;   // the name the host is told
  std::string timestamp;  // the form's "timestamp" field
  std::chrono::milliseconds idle_timeout{};
  // When valid, the file is still being written: the connection to the host opens at once and
  // the form goes out once this is ready. Its failure ends the exchange unsent.
  std::shared_future<void> file_written;
  // The whole exchange ends after this long plus the file's time at kSlowestRate; zero sets
  // no such limit.
  std::chrono::milliseconds total_timeout{};
  // Told, on the exchange's thread, as the form goes out: how many of its bytes the host has
  // taken, of how many (the curl exchange tells it at most every 50 ms, and when the host has
  // taken all of it). Empty: nobody asks.
  ProgressReport on_progress{};
};

// A host that keeps trickling bytes never trips the idle watch; the total limit allows every
// file the time it takes at this rate, over its fixed part.
inline constexpr std::uint64_t kSlowestRate = 64 * 1024;  // bytes a second

// The total limit for a file of `file_bytes` under `post`.
inline std::chrono::milliseconds total_limit(const FormPost& post, std::uint64_t file_bytes) {
  return post.total_timeout + std::chrono::milliseconds((file_bytes * 1000 + kSlowestRate - 1) / kSlowestRate);
}

// Why no reply came, as far as the user is concerned.
enum class Failure {
  none,
  unreachable,  // no connection to the host: refused, no route, a name that does not resolve
  untrusted,    // the host's certificate failed verification
  stalled,      // no byte moved for the idle time-out
  overdue,      // the total limit passed
  cut_off,      // the connection ended or broke before the reply was whole
  too_long,     // the reply passed kMaxReplyBytes
  file_changed, // the file's size changed while it was sent
  file_unread,  // the file could not be read while it was sent
  other,
};

// The host's reply, or why none came.
struct Exchange {
  bool replied = false;
  long status = 0;
  std::string body;
  std::string error;  // when no reply came
  Failure failure = Failure::none;
};

// Every reply the upload rules read is small; a longer one ends the exchange as a failure
// rather than filling memory.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;
inline constexpr char kReplyTooLong[] = "the reply is longer than 1 MiB";

// What the exchange hands out: on Linux the curl exchange, linked into the upload helper
// (lumastra-upload), so that libcurl and its TLS libraries never load into the program; on
// Windows the WinHTTP exchange, linked into the program.
struct Functions {
  // Each calling thread keeps its own connection to the host between calls. Throws
  // std::runtime_error, before anything is sent, when the file is not a readable regular file
  // or no HTTP session can be started.
  Exchange (*post_form)(const FormPost& post);
};

inline constexpr char kEntryPoint[] = "lumastra_http_functions";

}  // namespace lumastra::http

// The exchange's one entry point.
extern "C" const lumastra::http::Functions* lumastra_http_functions();
