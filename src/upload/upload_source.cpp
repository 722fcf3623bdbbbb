#include "upload/upload_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace lumastra {
namespace {

std::runtime_error file_error(int error, const std::filesystem::path& path) {
  return std::runtime_error(std::generic_category().message(error) + ": '" + path.string() + "'");
}

}  // namespace

UploadSource::UploadSource(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw file_error(errno, path);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    const int error = errno;
    ::close(fd_);
    throw file_error(error, path);
  }
  // A folder would go out as an empty part and the host would accept it.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    throw file_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, path);
  }
  size_ = info.st_size;
}

UploadSource::~UploadSource() { ::close(fd_); }

}  // namespace lumastra
