#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <future>
#include <string>

namespace lumastra::http {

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
};

// The host's reply, or why none came.
struct Exchange {
  bool replied = false;
  long status = 0;
  std::string body;
  std::string error;  // when no reply came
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
