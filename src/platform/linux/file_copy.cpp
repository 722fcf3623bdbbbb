/*
 * Copies a file and then gives the copy the source's permission bits and its access and
 * modification times, taken by a stat of the source after the copy; size_on_disk reports the byte
 * size from the same stat helper.
 */
#include "platform/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;

struct stat status_of(const fs::path& path, const char* what) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
  return info;
}

}  // namespace

void copy_with_times(const fs::path& source, const fs::path& destination) {
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing);
  const struct stat info = status_of(source, "cannot read times");
  // 07777 keeps the permission bits along with setuid, setgid and sticky, dropping the file-type
  // bits of st_mode.
  fs::permissions(destination, static_cast<fs::perms>(info.st_mode & 07777));
  // utimensat takes the access time first and then the modification time; flags 0 follows a
  // symbolic link at the destination.
  const timespec times[2] = {info.st_atim, info.st_mtim};
  if (::utimensat(AT_FDCWD, destination.c_str(), times, 0) != 0)
    throw fs::filesystem_error("cannot set times", destination,
                               std::error_code(errno, std::generic_category()));
}

std::uintmax_t size_on_disk(const fs::path& path) {
  return static_cast<std::uintmax_t>(status_of(path, "cannot get file size").st_size);
}

}  // namespace lumastra::platform
