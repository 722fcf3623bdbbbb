#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace lumastra::platform {

// A file written under a fresh name beside `file` (temporary_beside), created exclusively with
// `mode`, that takes a final name only once whole. Failures throw std::system_error naming
// `file`. Closed and removed when it goes, unless renamed over `file`.
class TemporaryFile {
 public:
  TemporaryFile(const std::filesystem::path& file, mode_t mode);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  void write(std::string_view bytes);
  // Closing reports the write errors some file systems hold back until then.
  void close();
  // Replaces `file` with it.
  void rename_over_file();

 private:
  std::filesystem::path file_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool renamed_ = false;
};

}  // namespace lumastra::platform
