#include "image/detail/file_bytes.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lumastra::image::detail {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, const std::string& why) {
  throw std::runtime_error(std::string(what) + " " + path.string() + ": " + why);
}

std::string last_error() { return std::strerror(errno != 0 ? errno : EIO); }

}  // namespace

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) fail("cannot open", path, last_error());
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  if (file.bad()) fail("cannot read", path, last_error());
  return bytes;
}

void replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path part = path;
  part += ".part";
  errno = 0;
  std::ofstream file(part, std::ios::binary | std::ios::trunc);
  if (!file) fail("cannot create", part, last_error());
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  std::string error = file ? std::string() : last_error();
  std::error_code renamed;
  if (error.empty()) std::filesystem::rename(part, path, renamed);
  if (renamed) error = renamed.message();
  if (!error.empty()) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    fail("cannot write", path, error);
  }
}

}  // namespace lumastra::image::detail
