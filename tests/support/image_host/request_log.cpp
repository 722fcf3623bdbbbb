/*
 * Writes one JSON line per request to a file opened once: O_TRUNC starts it empty each run, and
 * O_APPEND puts every write at the end. The mutex lets server threads append without their lines
 * interleaving.
 */
#include "request_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace image_host {

RequestLog::RequestLog(const std::filesystem::path& file)
    : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), file.string());
}

RequestLog::~RequestLog() { ::close(fd_); }

void RequestLog::append(const nlohmann::ordered_json& entry) {
  const std::string line = to_json_text(entry) + "\n";
  std::lock_guard lock(mutex_);
  std::size_t written = 0;
  // Retries writes interrupted by a signal, and continues short writes from where they stopped.
  while (written < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "request log");
    written += static_cast<std::size_t>(n);
  }
}

std::string to_json_text(const nlohmann::ordered_json& value) {
  // Compact, on one line, non-ASCII kept as is; invalid UTF-8 is replaced instead of throwing.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace image_host
