/*
 * Hands out the file part's bytes, held to the size read at open. A file with a nonzero size is
 * streamed from disk through read_file, which checks at the declared end that nothing follows. A
 * file whose size reads 0 is read whole into content_ at construction and served from memory. A
 * failure sticks in failure_, so every later read returns -1 and failure_text() gives the reason.
 */
#include "upload/upload_source.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/utf8_path.hpp"

namespace lumastra::http {

UploadSource::UploadSource(const std::filesystem::path& path) : file_(path), size_(file_.size()) {
  // A nonzero size means the bytes are streamed later; nothing is buffered here.
  if (size_ > 0) return;
  std::string content;
  char buffer[65536];
  for (long long got; (got = file_.read(buffer, sizeof buffer)) != 0;) {
    if (got < 0) throw std::runtime_error(platform::last_read_error() + ": '" + platform::utf8_of(path) + "'");
    content.append(buffer, static_cast<std::size_t>(got));
    // The check comes after the append, so exactly 64 MiB passes and the first chunk that goes
    // beyond it throws.
    if (content.size() > kMaxUnsizedBytes)
      throw std::runtime_error("the file's size reads 0 and it holds more than " +
                               std::to_string(kMaxUnsizedBytes >> 20) + " MiB: '" + platform::utf8_of(path) + "'");
  }
  size_ = content.size();
  content_ = std::move(content);
}

long long UploadSource::fail(Failure failure) {
  failure_ = failure;
  return -1;
}

// The declared end is checked with one more read: a file that grew has bytes past it.
long long UploadSource::read_file(char* buffer, std::size_t count) {
  long long got = file_.read(buffer, count);
  // Example: with size_ 100 and offset_ 90, a read of 10 reaches the end. The one-byte probe then
  // gets 0 at end of file and the 10 stand, or it gets a byte and the result turns to 0, which
  // fails as file_changed.
  if (got > 0 && offset_ + static_cast<std::uint64_t>(got) == size_) {
    char past_end = 0;
    const long long more = file_.read(&past_end, 1);
    if (more != 0) got = more < 0 ? more : 0;
  }
  if (got < 0) {
    read_error_ = platform::last_read_error();
    return fail(Failure::file_unread);
  }
  // A read of 0 before the declared end means the file shrank.
  return got == 0 ? fail(Failure::file_changed) : got;
}

long long UploadSource::read(char* buffer, std::size_t count) {
  if (failure_ != Failure::none) return -1;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset_));
  if (wanted == 0) return 0;
  long long got = 0;
  if (content_) {
    std::memcpy(buffer, content_->data() + offset_, wanted);
    got = static_cast<long long>(wanted);
  } else {
    got = read_file(buffer, wanted);
    if (got < 0) return got;
  }
  offset_ += static_cast<std::uint64_t>(got);
  return got;
}

bool UploadSource::seek(std::uint64_t offset) {
  // A source held in memory moves by offset alone; a streamed one must also move the file.
  if (offset > size_ || (!content_ && !file_.seek(offset))) return false;
  offset_ = offset;
  return true;
}

std::string UploadSource::failure_text() const {
  if (failure_ == Failure::file_changed) return "the file changed while it was sent";
  if (failure_ == Failure::file_unread) return "cannot read the file: " + read_error_;
  return {};
}

}  // namespace lumastra::http
