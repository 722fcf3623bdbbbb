#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumastra::platform {

// Writes `bytes` under a temporary name beside `path`, readable and writable by the user alone,
// and gives it the name `path` once whole, only if nothing holds that name yet: false then.
// Throws std::system_error naming `path` for any other failure. Either way nothing but the
// whole file under `path` is left behind.
bool create_new_file(const std::filesystem::path& path, std::string_view bytes);

// Whether a replaced file must also survive a power cut, at the cost of waiting for the disk.
enum class Durability { survives_crash, survives_power_cut };

// Writes `bytes` to a temporary file beside `path` and renames it over `path`, so that
// readers and a crash see the old or the new file, never a part. The new file keeps the old
// one's permission bits. Throws std::system_error naming `path`; the temporary file is gone
// then. Temporaries of `path` left by a writer killed mid-write go first.
void replace_file(const std::filesystem::path& path, std::string_view bytes,
                  Durability durability = Durability::survives_power_cut);

// A fresh name for a file written beside `file` before it takes `file`'s name: hidden, and
// unique within the process. A name left by a killed process may be taken: create it
// exclusively and ask again.
std::filesystem::path temporary_beside(const std::filesystem::path& file);

// Removes the temporaries that writers killed mid-write left in `folder`: those of
// `file_name` only, or of every file when it is empty. A temporary of a running process
// stays. Failures are ignored: a stray temporary harms nothing but space.
void remove_stray_temporaries(const std::filesystem::path& folder, std::string_view file_name = {});

// A regular file open for reading. A path that is missing, unreadable or not a regular file
// throws std::runtime_error with the system's reason and the path. Opening never waits: a
// pipe or a device in a file's place is refused, not read (a link to a regular file is
// followed).
class RegularFile {
 public:
  explicit RegularFile(const std::filesystem::path& path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  std::uint64_t size() const { return size_; }
  // Reads up to `count` bytes; 0 at the end; -1 on a read error (last_read_error() says why).
  long long read(void* buffer, std::size_t count);
  bool seek(std::uint64_t offset);

 private:
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;
};

// The system's reason, in its words, why this thread's last RegularFile::read returned -1.
std::string last_read_error();

// The whole of a regular file (see RegularFile) of at most `limit` bytes. A larger file, or
// one that cannot be read, throws std::runtime_error naming the path.
std::string read_small_file(const std::filesystem::path& path, std::uint64_t limit);

// How many bytes a regular file gives when read, counted up to `bound` at most: for a file
// whose size reads 0 but has content (a /proc file). Throws as RegularFile does.
std::uint64_t readable_bytes(const std::filesystem::path& path, std::uint64_t bound);

}  // namespace lumastra::platform
