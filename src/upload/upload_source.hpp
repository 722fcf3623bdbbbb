#pragma once

#include <sys/types.h>

#include <filesystem>

namespace lumastra {

// A regular file opened for the upload body; it stays open until the upload returns. A path
// that is missing, unreadable or not a regular file throws, so nothing is sent for it.
class UploadSource {
 public:
  explicit UploadSource(const std::filesystem::path& path);
  ~UploadSource();
  UploadSource(const UploadSource&) = delete;
  UploadSource& operator=(const UploadSource&) = delete;

  int fd() const { return fd_; }
  off_t size() const { return size_; }

 private:
  int fd_ = -1;
  off_t size_ = 0;
};

}  // namespace lumastra
