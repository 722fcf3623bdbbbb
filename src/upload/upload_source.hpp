#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/files.hpp"
#include "upload/http_exchange.hpp"

namespace lumastra::http {

// The file part's bytes, exactly as many as the form declares. A file that grows or shrinks
// while it is sent fails the exchange rather than overrun or fall short of its declared
// length, which would break the form at the host. A file whose size reads 0 but has content
// (a /proc file, some FUSE file systems) is read whole first, so that it goes out with the
// size it really has.
class UploadSource {
 public:
  // Throws std::runtime_error, as RegularFile does, and for a file of unknown size that holds
  // more than kMaxUnsizedBytes.
  explicit UploadSource(const std::filesystem::path& path);

  std::uint64_t size() const { return size_; }
  // Up to `count` bytes of what is left; 0 at the end; -1 when the file changed or cannot be
  // read (failure() says which).
  long long read(char* buffer, std::size_t count);
  bool seek(std::uint64_t offset);

  Failure failure() const { return failure_; }
  std::string failure_text() const;

 private:
  long long fail(Failure failure);
  long long read_file(char* buffer, std::size_t count);

  platform::RegularFile file_;
  std::optional<std::string> content_;  // the whole file, when its size read 0
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
  Failure failure_ = Failure::none;
  std::string read_error_;
};

// A file of unknown size is held in memory; more than this is refused.
inline constexpr std::uint64_t kMaxUnsizedBytes = std::uint64_t{64} << 20;

}  // namespace lumastra::http
