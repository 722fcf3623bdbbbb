/*
 * Writes files through a temporary that sits beside the target and is renamed over it, so readers
 * see either the old or the new content. The temporary takes on the old file's mode, and its bytes
 * are forced to disk only when asked. RegularFile opens a file for reading only if it is a regular
 * file and records its size.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throw_errno(const fs::path& file) {
  throw std::system_error(errno, std::generic_category(), file.string());
}

// Unique within the process and, through the pid, across processes sharing the folder.
fs::path temporary_beside(const fs::path& file) {
  // Shared by all threads; the atomic increment gives each call its own number.
  static std::atomic<unsigned> counter{0};
  const std::string name = "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter++);
  return file.parent_path() / name;
}

void write_all(int fd, std::string_view bytes, const fs::path& file) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write cut short by a signal before it wrote anything is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno(file);
    done += static_cast<std::size_t>(n);
  }
}

void keep_mode_of(const fs::path& old_file, int fd) {
  struct stat old_stat {};
  // With no old file, or a failed stat, the temporary keeps 0666 less the umask.
  if (::stat(old_file.c_str(), &old_stat) == 0) ::fchmod(fd, old_stat.st_mode & 07777);
}

std::runtime_error file_error(int error, const fs::path& path) {
  return std::runtime_error(std::generic_category().message(error) + ": '" + path.string() + "'");
}

}  // namespace

bool create_new_file(const fs::path& path) {
  // O_EXCL makes creation and the existence check one step, so of two racing callers only one gets
  // true.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return false;
  throw_errno(path);
}

void replace_file(const fs::path& path, std::string_view bytes, Durability durability) {
  const fs::path temporary = temporary_beside(path);
  // O_EXCL refuses any leftover file with the same name instead of writing into it.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw_errno(path);
  try {
    keep_mode_of(path, fd);
    write_all(fd, bytes, path);
    if (durability == Durability::survives_power_cut && ::fsync(fd) != 0) throw_errno(path);
    const int closed = ::close(fd);
    // fd is cleared before the result is checked, so the catch block never closes it a second
    // time.
    fd = -1;
    if (closed != 0) throw_errno(path);
    // The temporary lies in the same folder, so rename replaces the target in one step on the same
    // file system.
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw_errno(path);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
}

// Without O_NONBLOCK, opening a FIFO waits for a writer for ever. A regular file ignores it.
RegularFile::RegularFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw file_error(errno, path);
  handle_ = fd;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw file_error(error, path);
  }
  // A folder would go out as an empty part and the host would accept it.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    // A folder is reported as EISDIR and any other non-regular file as EINVAL.
    throw file_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, path);
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

RegularFile::~RegularFile() { ::close(static_cast<int>(handle_)); }

long long RegularFile::read(void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, count);
    // Only EINTR is retried; any other failure returns -1 with errno set.
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool RegularFile::seek(std::uint64_t offset) {
  return ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

}  // namespace lumastra::platform
