/*
 * Replaces a file's whole content by writing it to a hidden, uniquely named file in the same
 * folder, forcing it to disk, then renaming it over the target. On failure the temporary file is
 * unlinked and the error rethrown naming the target.
 */
#include "config/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace lumastra {
namespace {

[[noreturn]] void throw_errno(const std::filesystem::path& file) {
  throw std::system_error(errno, std::generic_category(), file.string());
}

// Unique within the process and, through the pid, across processes sharing the folder.
std::filesystem::path temporary_beside(const std::filesystem::path& file) {
  // Shared by every thread: the atomic increment gives each call its own suffix, so two saves in
  // one process never pick the same name.
  static std::atomic<unsigned> counter{0};
  std::string name = "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                     "-" + std::to_string(counter++);
  return file.parent_path() / name;
}

void write_all(int fd, std::string_view text, const std::filesystem::path& file) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno(file);
    done += static_cast<std::size_t>(n);
  }
}

void keep_mode_of(const std::filesystem::path& old_file, int fd) {
  struct stat old_stat {};
  if (::stat(old_file.c_str(), &old_stat) == 0) ::fchmod(fd, old_stat.st_mode & 07777);
}

}  // namespace

void write_file_atomically(const std::filesystem::path& file, std::string_view text) {
  const std::filesystem::path temporary = temporary_beside(file);
  // O_EXCL makes the open fail rather than reuse a file that already has the name.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw_errno(file);
  try {
    keep_mode_of(file, fd);
    write_all(fd, text, file);
    if (::fsync(fd) != 0) throw_errno(file);
    if (::close(fd) != 0) {
      // Cleared before throwing: the descriptor is not closed a second time by the catch block.
      fd = -1;
      throw_errno(file);
    }
    fd = -1;
    if (::rename(temporary.c_str(), file.c_str()) != 0) throw_errno(file);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace lumastra
