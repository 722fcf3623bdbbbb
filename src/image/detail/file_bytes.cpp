#include "image/detail/file_bytes.hpp"

#include <stdexcept>
#include <string>
#include <system_error>

#include "base/files.hpp"
#include "base/utf8_path.hpp"
#include "image/detail/limits.hpp"

namespace lumastra::image::detail {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, const std::string& why) {
  throw std::runtime_error(std::string(what) + " " + platform::utf8_of(path) + ": " + why);
}

}  // namespace

// Through the path, not its narrow text: on Windows only the wide name reaches every file.
std::string read_file(const std::filesystem::path& path) {
  return platform::read_small_file(path, kMaxImageFileBytes);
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
