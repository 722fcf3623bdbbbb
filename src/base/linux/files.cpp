#include "base/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/linux/temporary_file.hpp"

namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throw_errno(const fs::path& file) {
  throw std::system_error(errno, std::generic_category(), file.string());
}

constexpr std::string_view kTemporaryMark = ".tmp-";
// The longest name a folder takes. A temporary of a file whose name is near it keeps only the
// head of that name, so that it is exactly this long.
constexpr std::size_t kLongestName = 255;

void keep_mode_of(const fs::path& old_file, int fd) {
  struct stat old_stat {};
  if (::stat(old_file.c_str(), &old_stat) == 0) ::fchmod(fd, old_stat.st_mode & 07777);
}

std::runtime_error file_error(int error, const fs::path& path) {
  return std::runtime_error(std::generic_category().message(error) + ": '" + path.string() + "'");
}

// Takes `path` only if nothing holds it; where the file system cannot say so in one step, a
// second link does it.
bool rename_if_free(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) throw_errno(to);
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  throw_errno(to);
}

// The process id in a temporary's name ".{file}.tmp-{pid}-{n}", or 0 when it is not one.
pid_t writer_of(std::string_view name, std::string_view file_name) {
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (name.size() < 2 || name.front() != '.' || mark == std::string_view::npos || mark < 2) return 0;
  const std::string_view of = name.substr(1, mark - 1);
  if (!file_name.empty() && of != file_name && !(name.size() == kLongestName && file_name.starts_with(of)))
    return 0;
  const std::string_view tail = name.substr(mark + kTemporaryMark.size());
  pid_t pid = 0;
  unsigned number = 0;
  const char* end = tail.data() + tail.size();
  const auto [after_pid, pid_error] = std::from_chars(tail.data(), end, pid);
  if (pid_error != std::errc{} || pid <= 0 || after_pid == end || *after_pid != '-') return 0;
  const auto [after_number, number_error] = std::from_chars(after_pid + 1, end, number);
  return number_error == std::errc{} && after_number == end ? pid : 0;
}

bool is_running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

TemporaryFile::TemporaryFile(const fs::path& file, mode_t mode) : file_(file) {
  for (;;) {
    path_ = temporary_beside(file);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) return;
    if (errno != EEXIST) throw_errno(file);
  }
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!renamed_) ::unlink(path_.c_str());
}

void TemporaryFile::write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno(file_);
    done += static_cast<std::size_t>(n);
  }
}

void TemporaryFile::close() {
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) throw_errno(file_);
}

void TemporaryFile::rename_over_file() {
  if (::rename(path_.c_str(), file_.c_str()) != 0) throw_errno(file_);
  renamed_ = true;
}

// Unique within the process and, through the pid, across running processes sharing the folder.
fs::path temporary_beside(const fs::path& file) {
  static std::atomic<unsigned> counter{0};
  const std::string tail = std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const std::string of = file.filename().string();
  return file.parent_path() / ("." + of.substr(0, kLongestName - 1 - tail.size()) + tail);
}

void remove_stray_temporaries(const fs::path& folder, std::string_view file_name) {
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const pid_t writer = writer_of(name, file_name);
    if (writer != 0 && !is_running(writer)) ::unlink(entry->path().c_str());
  }
}

// A link leaves the temporary's name behind, which goes with it.
bool create_new_file(const fs::path& path, std::string_view bytes) {
  TemporaryFile temporary(path, 0600);
  temporary.write(bytes);
  temporary.close();
  return rename_if_free(temporary.path(), path);
}

void replace_file(const fs::path& path, std::string_view bytes, Durability durability) {
  remove_stray_temporaries(path.parent_path().empty() ? fs::path(".") : path.parent_path(),
                           path.filename().string());
  TemporaryFile temporary(path, 0666);
  keep_mode_of(path, temporary.fd());
  temporary.write(bytes);
  if (durability == Durability::survives_power_cut && ::fsync(temporary.fd()) != 0) throw_errno(path);
  temporary.close();
  temporary.rename_over_file();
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
    throw file_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, path);
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

RegularFile::~RegularFile() { ::close(static_cast<int>(handle_)); }

long long RegularFile::read(void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, count);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::string last_read_error() { return std::generic_category().message(errno); }

bool RegularFile::seek(std::uint64_t offset) {
  return ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

}  // namespace lumastra::platform
