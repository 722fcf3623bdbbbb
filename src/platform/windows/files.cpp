/*
 * Writes and reads files through Win32 handles. create_new_file makes an empty file only if none
 * exists. replace_file writes the bytes to a temporary file beside the target and renames it over
 * the target. RegularFile reads an existing disk file sequentially, with its size taken at open.
 * Errors become exceptions that carry the system's code or message and the path in UTF-8.
 */
#include "platform/files.hpp"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/utf8_path.hpp"
#include "platform/windows/wide_text.hpp"

namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;

// GetLastError has to be read right after the failing call, before anything else can change it.
std::system_error last_error(const fs::path& file) {
  return std::system_error(static_cast<int>(::GetLastError()), std::system_category(), utf8_of(file));
}

// Unique within the process and, through the process id, across processes sharing the folder.
fs::path temporary_beside(const fs::path& file) {
  // For example, cfg.json in folder d, in process 4242, gives d\.cfg.json.tmp-4242-0 on the first
  // call. Staying in the same folder keeps the final rename on one volume.
  static std::atomic<unsigned> counter{0};
  return file.parent_path() /
         (L"." + file.filename().native() + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) +
          L"-" + std::to_wstring(counter++));
}

void write_all(HANDLE file, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    // WriteFile takes a DWORD count, so each part is at most 1 GiB, and the loop goes on after a
    // short write.
    const DWORD part = bytes.size() < 0x40000000u ? static_cast<DWORD>(bytes.size()) : 0x40000000u;
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), part, &written, nullptr)) throw last_error(path);
    bytes.remove_prefix(written);
  }
}

}  // namespace

bool create_new_file(const fs::path& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return true;
  }
  // CREATE_NEW fails on an existing file; that case is the false answer, and any other failure
  // throws.
  if (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS) return false;
  throw last_error(path);
}

// The read-only attribute is Windows' permission bits: a replaced file keeps the old one's.
void replace_file(const fs::path& path, std::string_view bytes, Durability durability) {
  const fs::path temporary = temporary_beside(path);
  // These are read before the temporary exists; INVALID_FILE_ATTRIBUTES means the target does not
  // exist yet, so nothing is carried over.
  const DWORD old_attributes = ::GetFileAttributesW(path.c_str());
  HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw last_error(path);
  try {
    write_all(file, bytes, path);
    // The flush is paid for only when the data must survive a power cut.
    if (durability == Durability::survives_power_cut && !::FlushFileBuffers(file))
      throw last_error(path);
    const BOOL closed = ::CloseHandle(file);
    // The handle is cleared at once so the catch block never closes it a second time.
    file = INVALID_HANDLE_VALUE;
    if (!closed) throw last_error(path);
    if (old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_READONLY)) {
      // A read-only file cannot be replaced; the new one takes the attribute over.
      ::SetFileAttributesW(path.c_str(), old_attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
      ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk.
    if (!::MoveFileExW(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw last_error(path);
  } catch (...) {
    // The temporary loses any read-only attribute so it can be deleted, and the original error is
    // rethrown.
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(temporary.c_str());
    throw;
  }
}

RegularFile::RegularFile(const fs::path& path) {
  // Sharing read, write and delete lets other programs keep working on the file while it is read.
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
  // Pipes, consoles and devices are rejected. The handle is closed here because a constructor that
  // throws runs no destructor.
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
    ::CloseHandle(file);
    throw fail(ERROR_BAD_FILE_TYPE);
  }
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

RegularFile::~RegularFile() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

long long RegularFile::read(void* buffer, std::size_t count) {
  DWORD got = 0;
  // At most 1 GiB per call. A short count does not mean the end; 0 means the end, and -1 reports a
  // failure.
  const DWORD wanted = count < 0x40000000u ? static_cast<DWORD>(count) : 0x40000000u;
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, wanted, &got, nullptr)) return -1;
  return got;
}

bool RegularFile::seek(std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  // The offset counts from the start of the file.
  return ::SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace lumastra::platform
