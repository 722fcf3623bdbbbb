#include "base/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/files.hpp"

namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& path, int error = errno) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

struct stat status_of(const fs::path& path, const char* what) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) fail(what, path);
  return info;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closing reports the write errors some file systems hold back until then.
  void close(const fs::path& path) {
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) fail("cannot copy", path);
  }

 private:
  int fd_;
};

int open_new_beside(const fs::path& destination, fs::path& temporary) {
  for (;;) {
    temporary = temporary_beside(destination);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) fail("cannot copy", destination);
  }
}

void copy_content(int from, int to, const fs::path& source, const fs::path& destination) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("cannot read", source);
    if (got == 0) return;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) fail("cannot copy", destination);
      done += put;
    }
  }
}

// Content, permission bits and times go to `temporary`, which takes the final name only whole.
void copy_into(const fs::path& source, const fs::path& destination, int temporary_fd) {
  Descriptor temporary(temporary_fd);
  const Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) fail("cannot copy", source);
  struct stat info {};
  if (::fstat(from.get(), &info) != 0) fail("cannot read times", source);
  copy_content(from.get(), temporary.get(), source, destination);
  if (::fchmod(temporary.get(), info.st_mode & 07777) != 0) fail("cannot set permissions", destination);
  const timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(temporary.get(), times) != 0) fail("cannot set times", destination);
  temporary.close(destination);
}

}  // namespace

void copy_with_times(const fs::path& source, const fs::path& destination) {
  fs::path temporary;
  const int fd = open_new_beside(destination, temporary);
  try {
    copy_into(source, destination, fd);
    if (::rename(temporary.c_str(), destination.c_str()) != 0) fail("cannot copy", destination);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

std::uintmax_t size_on_disk(const fs::path& path) {
  return static_cast<std::uintmax_t>(status_of(path, "cannot get file size").st_size);
}

}  // namespace lumastra::platform
