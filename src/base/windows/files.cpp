/*
 * Windows bodies of the file layer: whole-file writes go to a temporary beside the target, opened
 * with CREATE_NEW, and are then moved onto the final name, so that name only ever holds a finished
 * file. temporary_beside builds the temporary names and writer_of reads the writing process back
 * out of one. remove_strays deletes temporaries whose writer has ended. RegularFile wraps a read
 * handle to a disk file whose size is taken at opening.
 */
#include "base/files.hpp"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/utf8_path.hpp"
#include "base/windows/wide_text.hpp"

namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;

std::system_error last_error(const fs::path& file) {
  return std::system_error(static_cast<int>(::GetLastError()), std::system_category(), utf8_of(file));
}

constexpr std::wstring_view kTemporaryMark = L".tmp-";

// Loops until CREATE_NEW succeeds on a fresh name. A name that is already taken, such as one left
// behind by an ended process, only moves on to the next counter value; any other failure throws.
// The handle is opened without sharing, and `temporary` keeps the name for the caller's cleanup.
HANDLE open_temporary(const fs::path& file, fs::path& temporary) {
  for (;;) {
    temporary = temporary_beside(file);
    const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
      throw last_error(file);
  }
}

// The handle is reset before the check, so the caller's catch block never closes it a second time.
void close_or_throw(HANDLE& file, const fs::path& path) {
  const BOOL closed = ::CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
  if (!closed) throw last_error(path);
}

// The process id in a temporary's name ".{file}.tmp-{pid}-{n}", or 0 when it is not one.
DWORD writer_of(std::wstring_view name, std::wstring_view file_name) {
  // For ".a.png.tmp-4012-7" and file name "a.png", mark is 6, the name part is "a.png", the tail
  // is "4012-7" and the result is 4012. mark < 2 rejects a name with nothing between the dot and
  // the mark.
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (name.size() < 2 || name.front() != L'.' || mark == std::wstring_view::npos || mark < 2) return 0;
  if (!file_name.empty() && name.substr(1, mark - 1) != file_name) return 0;
  const std::wstring_view tail = name.substr(mark + kTemporaryMark.size());
  const std::size_t dash = tail.find(L'-');
  const auto digits = [](std::wstring_view text) {
    return !text.empty() && text.size() <= 10 && text.find_first_not_of(L"0123456789") == std::wstring_view::npos;
  };
  if (dash == std::wstring_view::npos || !digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1))) return 0;
  return static_cast<DWORD>(std::stoul(std::wstring(tail.substr(0, dash))));
}

bool is_running(DWORD process_id) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, process_id);
  // A process that cannot be opened counts as running unless its id names no process. A temporary
  // is therefore removed only when its writer is known to be gone; access denied, for instance,
  // keeps it.
  if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

void write_all(HANDLE file, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    // Writes at most 1 GiB per call, since WriteFile takes a DWORD count; a partial write only
    // advances the view.
    const DWORD part = bytes.size() < 0x40000000u ? static_cast<DWORD>(bytes.size()) : 0x40000000u;
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), part, &written, nullptr)) throw last_error(path);
    bytes.remove_prefix(written);
  }
}

void remove_strays(const fs::path& folder, std::wstring_view file_name) {
  std::error_code error;
  // Iteration stops quietly on the first error, and failed deletions are ignored: clearing strays
  // never fails the caller.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const DWORD writer = writer_of(entry->path().filename().native(), file_name);
    if (writer != 0 && !is_running(writer)) ::DeleteFileW(entry->path().c_str());
  }
}

}  // namespace

// Unique within the process and, through the process id, across running processes sharing the
// folder.
fs::path temporary_beside(const fs::path& file) {
  static std::atomic<unsigned> counter{0};
  return file.parent_path() /
         (L"." + file.filename().native() + std::wstring(kTemporaryMark) +
          std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
}

// A file name here is UTF-8, as everywhere in the program.
void remove_stray_temporaries(const fs::path& folder, std::string_view file_name) {
  // The UTF-8 name is widened through char8_t so that it compares with the native names in the
  // folder.
  remove_strays(folder, fs::path(std::u8string(file_name.begin(), file_name.end())).native());
}

// The folder's own access list keeps the file to its user; a move without
// MOVEFILE_REPLACE_EXISTING takes the name only if it is free.
bool create_new_file(const fs::path& path, std::string_view bytes) {
  fs::path temporary;
  HANDLE file = open_temporary(path, temporary);
  try {
    write_all(file, bytes, path);
    close_or_throw(file, path);
    // Without REPLACE_EXISTING the move fails when the name exists. The finished temporary is then
    // deleted, and false tells the caller the name was taken.
    if (::MoveFileExW(temporary.c_str(), path.c_str(), 0)) return true;
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
      throw last_error(path);
    ::DeleteFileW(temporary.c_str());
    return false;
  } catch (...) {
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    ::DeleteFileW(temporary.c_str());
    throw;
  }
}

// The read-only attribute is Windows' permission bits: a replaced file keeps the old one's.
void replace_file(const fs::path& path, std::string_view bytes, Durability durability) {
  // This file's temporaries left by ended processes are removed first. A path with no folder part
  // is searched in the current folder.
  remove_strays(path.parent_path().empty() ? fs::path(".") : path.parent_path(), path.filename().native());
  const DWORD old_attributes = ::GetFileAttributesW(path.c_str());
  fs::path temporary;
  HANDLE file = open_temporary(path, temporary);
  try {
    write_all(file, bytes, path);
    // Flushed only for survives_power_cut; otherwise the data may still sit in the cache when the
    // move lands.
    if (durability == Durability::survives_power_cut && !::FlushFileBuffers(file))
      throw last_error(path);
    close_or_throw(file, path);
    if (old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_READONLY)) {
      // A read-only file cannot be replaced; the new one takes the attribute over.
      ::SetFileAttributesW(path.c_str(), old_attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
      ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    if (!::MoveFileExW(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw last_error(path);
  } catch (...) {
    // On failure the handle is closed if still open, and the temporary loses any read-only
    // attribute so DeleteFileW can remove it. The error then goes on to the caller.
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(temporary.c_str());
    throw;
  }
}

RegularFile::RegularFile(const fs::path& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  const auto fail = [&path](DWORD error) {
    return std::runtime_error(system_message(error) + ": '" + utf8_of(path) + "'");
  };
  // A folder cannot be opened this way: say so, as the host would accept an empty part.
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      throw fail(ERROR_DIRECTORY);
    throw fail(error);
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  LARGE_INTEGER size{};
  // Only disk files pass. A pipe or device, or a file whose size cannot be read, is closed and
  // refused, so size_ always holds the size seen at opening.
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
    ::CloseHandle(file);
    throw fail(ERROR_BAD_FILE_TYPE);
  }
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

RegularFile::~RegularFile() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

long long RegularFile::read(void* buffer, std::size_t count) {
  DWORD got = 0;
  // Asks for at most 1 GiB per call; callers loop, and 0 means end of file.
  const DWORD wanted = count < 0x40000000u ? static_cast<DWORD>(count) : 0x40000000u;
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, wanted, &got, nullptr)) return -1;
  return got;
}

// ReadFile leaves errno as it was.
std::string last_read_error() { return system_message(::GetLastError()); }

bool RegularFile::seek(std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace lumastra::platform
