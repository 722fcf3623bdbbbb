#include "image/detail/file_bytes.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/files.hpp"

namespace lumastra::image::detail {
namespace {

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
  throw std::runtime_error(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

int last_error() { return errno != 0 ? errno : EIO; }

}  // namespace

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  const File file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) fail("cannot open", path, last_error());
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (std::ferror(file.get())) fail("cannot read", path, last_error());
  return bytes;
}

void replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  try {
    platform::replace_file(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                           platform::Durability::survives_crash);
  } catch (const std::system_error& e) {
    fail("cannot write", path, e.code().value());
  }
}

}  // namespace lumastra::image::detail
