#include "base/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "base/linux/temporary_file.hpp"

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

 private:
  int fd_;
};

void copy_content(int from, TemporaryFile& to, const fs::path& source) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("cannot read", source);
    if (got == 0) return;
    to.write(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

// Content, permission bits and times go to the temporary, which takes the final name only whole.
void copy_into(const fs::path& source, const fs::path& destination) {
  TemporaryFile temporary(destination, 0600);
  const Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) fail("cannot copy", source);
  struct stat info {};
  if (::fstat(from.get(), &info) != 0) fail("cannot read times", source);
  copy_content(from.get(), temporary, source);
  if (::fchmod(temporary.fd(), info.st_mode & 07777) != 0) fail("cannot set permissions", destination);
  const timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(temporary.fd(), times) != 0) fail("cannot set times", destination);
  temporary.close();
  temporary.rename_over_file();
}

}  // namespace

// The temporary's own failures name the destination as a system error; a copy reports them as
// the file system's.
void copy_with_times(const fs::path& source, const fs::path& destination) {
  try {
    copy_into(source, destination);
  } catch (const fs::filesystem_error&) {
    throw;
  } catch (const std::system_error& e) {
    throw fs::filesystem_error("cannot copy", destination, e.code());
  }
}

std::uintmax_t size_on_disk(const fs::path& path) {
  return static_cast<std::uintmax_t>(status_of(path, "cannot get file size").st_size);
}

}  // namespace lumastra::platform
