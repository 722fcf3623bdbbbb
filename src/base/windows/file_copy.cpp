#include "base/file_copy.hpp"

#include <windows.h>

#include <system_error>

#include "base/files.hpp"

namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path,
                             std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

struct Handle {
  HANDLE value;
  ~Handle() { if (value != INVALID_HANDLE_VALUE) ::CloseHandle(value); }
};

// CopyFileW carries the content and the modification time; the access time and the read-only
// attribute are carried over here, all on a temporary that takes the final name only whole.
void copy_into(const fs::path& source, const fs::path& temporary, const fs::path& destination) {
  // The times as they were before the copy read the file.
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!::GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &info))
    fail("cannot read times", source);
  if (!::CopyFileW(source.c_str(), temporary.c_str(), TRUE)) fail("cannot copy", destination);
  // Writing attributes is allowed on a read-only file.
  const Handle file{::CreateFileW(temporary.c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (file.value == INVALID_HANDLE_VALUE ||
      !::SetFileTime(file.value, nullptr, &info.ftLastAccessTime, &info.ftLastWriteTime))
    fail("cannot set times", destination);
  // Not every file system under CopyFileW carries the read-only attribute over.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
      !::SetFileAttributesW(temporary.c_str(), ::GetFileAttributesW(temporary.c_str()) | FILE_ATTRIBUTE_READONLY))
    fail("cannot set attributes", destination);
}

}  // namespace

void copy_with_times(const fs::path& source, const fs::path& destination) {
  fs::path temporary = temporary_beside(destination);
  // A name a killed process left behind is taken: ask for the next.
  while (::GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES) temporary = temporary_beside(destination);
  try {
    copy_into(source, temporary, destination);
    if (!::MoveFileExW(temporary.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING))
      fail("cannot copy", destination);
  } catch (...) {
    ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(temporary.c_str());
    throw;
  }
}

std::uintmax_t size_on_disk(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info))
    fail("cannot get file size", path);
  return (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

}  // namespace lumastra::platform
