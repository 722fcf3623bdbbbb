/*
 * Reads a file through RegularFile under a byte bound: read_small_file returns all of it or throws
 * once it passes the limit, and readable_bytes counts what can really be read up to a bound. Both
 * read in chunks of at most 64 KiB and turn a negative read into a runtime_error naming
 * last_read_error and the UTF-8 path.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include "base/files.hpp"
#include "base/utf8_path.hpp"

namespace lumastra::platform {

// Reads at most one byte past the bound: the size said at opening may be out of date.
std::string read_small_file(const std::filesystem::path& path, std::uint64_t limit) {
  RegularFile file(path);
  const auto too_large = [&] {
    return std::runtime_error("file larger than " + std::to_string(limit) + " bytes: '" +
                              utf8_of(path) + "'");
  };
  if (file.size() > limit) throw too_large();
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file.size()));
  char buffer[65536];
  for (;;) {
    // With limit 10 and 10 bytes held, room is 1: that one extra byte proves the file grew, and
    // the check below throws.
    const std::uint64_t room = limit + 1 - bytes.size();
    const long long got = file.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room)));
    if (got < 0) throw std::runtime_error(last_read_error() + ": '" + utf8_of(path) + "'");
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > limit) throw too_large();
  }
}

std::uint64_t readable_bytes(const std::filesystem::path& path, std::uint64_t bound) {
  RegularFile file(path);
  char buffer[65536];
  std::uint64_t count = 0;
  while (count < bound) {
    const long long got = file.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, bound - count)));
    if (got < 0) throw std::runtime_error(last_read_error() + ": '" + utf8_of(path) + "'");
    if (got == 0) break;
    count += static_cast<std::uint64_t>(got);
  }
  return count;
}

}  // namespace lumastra::platform
