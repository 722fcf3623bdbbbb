#include "image/detail/file_bytes.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/files.hpp"
#include "platform/utf8_path.hpp"

namespace lumastra::image::detail {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, const std::string& why) {
  throw std::runtime_error(std::string(what) + " " + platform::utf8_of(path) + ": " + why);
}

std::string last_error() { return std::strerror(errno != 0 ? errno : EIO); }

}  // namespace

// Through the path, not its narrow text: on Windows only the wide name reaches every file.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) fail("cannot open", path, last_error());
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  if (file.bad()) fail("cannot read", path, last_error());
  return bytes;
}

void replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  try {
    platform::replace_file(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                           platform::Durability::survives_crash);
  } catch (const std::system_error& e) {
    fail("cannot write", path, e.code().message());
  }
}

}  // namespace lumastra::image::detail
